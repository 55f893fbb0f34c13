// The census of an SDIF file: a walk over its frames by the rules every
// program walks with (a frame whose matrices run past its size field is
// read by its matrices and counted).
#include "census.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "breakpoint_format.h"
#include "inspect_messages.h"
#include "options.h"
#include "parallel.h"
#include "program_files.h"
#include "sdif.h"
#include "spans.h"

namespace inspect {

namespace {

void note(TimeSpan *span, double time) {
    if (SDIF_IsNoTime(time))
        return;
    span->first = span->any ? std::min(span->first, time) : time;
    span->last = span->any ? std::max(span->last, time) : time;
    span->any = true;
}

// An index's time span, and what trackmill's truncation of its frequencies
// to whole hertz takes from them.
struct IndexSpan : TimeSpan {
    std::int64_t rows = 0; // with a frequency a breakpoint holds
    double hertz = 0;      // their sum
    double flat = 0;       // the sum of their parts below a whole hertz
};

// A stream of frames as the walk meets it, with the time span of each index.
struct Gathered {
    FrameStream stream;
    std::unordered_map<double, IndexSpan> spans; // by index
    // The span of the index each row position of the last matrix held: a
    // partial usually keeps its place from frame to frame, and is then
    // found without a lookup.
    std::vector<std::pair<double, IndexSpan *>> byPosition;
};

Gathered &group_of(std::vector<Gathered> &groups, const SDIF_FrameHeader &frame) {
    const std::string type = SDIF_SignatureText(frame.frameType);
    for (Gathered &group : groups) {
        if (group.stream.type == type && group.stream.stream == frame.streamID)
            return group;
    }
    Gathered group;
    group.stream.type = type;
    group.stream.stream = frame.streamID;
    group.stream.partial = SDIF_IsPartialFrame(frame.frameType);
    groups.push_back(group);
    return groups.back();
}

void note_kind(FrameStream &stream, const SDIF_MatrixHeader &matrix) {
    const std::string type = SDIF_SignatureText(matrix.matrixType);
    for (const MatrixKind &kind : stream.kinds) {
        if (kind.type == type && kind.dataType == matrix.matrixDataType &&
            kind.columns == matrix.columnCount)
            return;
    }
    stream.kinds.push_back({type, matrix.matrixDataType, matrix.columnCount});
}

// The span of index, which row position of a matrix holds.
IndexSpan *span_of(Gathered &group, std::size_t position, double index) {
    if (position >= group.byPosition.size())
        group.byPosition.resize(position + 1, {0.0, nullptr});
    auto &[known, span] = group.byPosition[position];
    if (span == nullptr || known != index) {
        known = index;
        span = &group.spans[index]; // the map's nodes stay where they are
    }
    return span;
}

void note_rows(Gathered &group, const std::vector<SDIF_PartialRow> &rows) {
    for (std::size_t position = 0; position < rows.size(); position++) {
        const SDIF_PartialRow &row = rows[position];
        group.stream.rows++;
        if (row.time < 0)
            group.stream.negativeRows++;
        if (std::isnan(row.index))
            continue;
        IndexSpan *span = span_of(group, position, row.index);
        note(span, row.time);
        if (row.frequency >= 1 && row.frequency < BREAKPOINT_MAX + 1) {
            const auto hertz = static_cast<double>(static_cast<float>(row.frequency));
            span->rows++;
            span->hertz += hertz;
            span->flat += hertz - std::trunc(hertz);
        }
    }
}

// The most index spans that overlap at one instant.
std::int64_t most_spans_at_once(const std::unordered_map<double, IndexSpan> &spans) {
    SpanEnds ends;
    for (const auto &[index, span] : spans) {
        if (span.any)
            ends.add(span.first, span.last);
    }
    return most_at_once(std::move(ends));
}

// What the stream's index spans say of it as a whole.
void summarize(Gathered *group) {
    FrameStream &s = group->stream;
    for (const MatrixKind &kind : s.kinds) {
        const std::string name = SDIF_DataTypeName(kind.dataType);
        if (s.dataTypes.find(name) == std::string::npos)
            s.dataTypes += (s.dataTypes.empty() ? "" : ", ") + name;
    }
    if (group->spans.empty())
        return;
    s.anyIndex = true;
    s.lowIndex = s.highIndex = group->spans.begin()->first;
    for (const auto &[index, span] : group->spans) {
        s.lowIndex = std::min(s.lowIndex, index);
        s.highIndex = std::max(s.highIndex, index);
        if (span.any) {
            note(&s.rowTimes, span.first);
            note(&s.rowTimes, span.last);
        }
    }
    s.mostAtOnce = most_spans_at_once(group->spans);
}

Advice advice_of(AdviceKind kind, std::int64_t count = 0, double value = 0, std::string text = "") {
    return {kind, count, value, std::move(text)};
}

// The group of partial frames advice is about: trackmill's stream, else
// the first partial stream.
const Gathered *stream_of_interest(const std::vector<Gathered> &groups,
                                   std::int32_t selectedStream) {
    for (const Gathered &group : groups) {
        if (group.stream.type == "1TRC" && group.stream.stream == selectedStream)
            return &group;
    }
    for (const Gathered &group : groups) {
        if (group.stream.partial && group.stream.rows > 0)
            return &group;
    }
    return nullptr;
}

// Whether trackmill converts the file with no error and no warning.
bool converts_cleanly(const Verdict &verdict) {
    const trackmill::Conversion &c = verdict.conversion;
    return verdict.status == 0 && c.converted && c.outputCount > 0 && c.clipped == 0 &&
           c.beforeZero == 0 && verdict.warnings.empty();
}

// What trackmill's truncation of frequencies takes from the partials of
// group: on average over its rows, and at the partial of the lowest mean
// frequency, in cents.
Advice truncation_of(const Gathered &group) {
    std::int64_t rows = 0;
    double flat = 0, lowest = INFINITY, lowestFlat = 0;
    for (const auto &[index, span] : group.spans) {
        if (span.rows == 0 || index < 1 || index >= MAX_PARTIALS + 1)
            continue;
        rows += span.rows;
        flat += span.flat;
        const double mean = span.hertz / static_cast<double>(span.rows);
        if (mean < lowest) {
            lowest = mean;
            lowestFlat = span.flat / static_cast<double>(span.rows);
        }
    }
    // Frequencies in whole hertz already (a prepared file's) lose nothing.
    if (rows == 0 || flat / static_cast<double>(rows) < 0.005)
        return advice_of(AdviceKind::TruncatedFrequencies);
    char cents[32];
    std::snprintf(cents, sizeof cents, "%.1f", 1200 * std::log2(lowest / (lowest - lowestFlat)));
    return advice_of(AdviceKind::TruncatedFrequencies, rows, flat / static_cast<double>(rows),
                     std::string(cents) + " cents at the lowest partial (" +
                         std::to_string(static_cast<long long>(std::lround(lowest))) + " Hz)");
}

std::vector<Advice> advice_for(const std::vector<Gathered> &groups, const Verdict &verdict,
                               bool damaged) {
    std::vector<Advice> advice;
    bool trackFrames = false;
    std::string otherTypes;
    for (const Gathered &group : groups) {
        const std::string &type = group.stream.type;
        trackFrames = trackFrames || type == "1TRC";
        if (group.stream.partial && type != "1TRC" && otherTypes.find(type) == std::string::npos)
            otherTypes += (otherTypes.empty() ? "" : " and ") + type;
    }
    if (!trackFrames && !otherTypes.empty())
        advice.push_back(advice_of(AdviceKind::OtherFrameTypes, 0, 0, otherTypes));
    const Gathered *group = stream_of_interest(groups, verdict.conversion.collected.selectedStream);
    if (group == nullptr)
        return advice;
    const FrameStream &s = group->stream;
    for (const MatrixKind &kind : s.kinds) {
        if (kind.dataType == SDIF_Float64) {
            advice.push_back(advice_of(AdviceKind::Float64));
            break;
        }
    }
    if (s.anyIndex && s.lowIndex < 1)
        advice.push_back(advice_of(AdviceKind::NumberedFromZero));
    std::int64_t high = 0, beyond = 0;
    for (const auto &[index, span] : group->spans) {
        high += index >= MAX_PARTIALS + 1;
        beyond += span.any && span.last > TIME_LIMIT;
    }
    if (high > 0)
        advice.push_back(advice_of(AdviceKind::HighIndices, high, s.highIndex));
    if (beyond > 0)
        advice.push_back(advice_of(AdviceKind::BeyondTimeLimit, beyond));
    if (s.negativeRows > 0)
        advice.push_back(advice_of(AdviceKind::BeforeTimeZero, s.negativeRows));
    if (verdict.conversion.clipped > 0 && verdict.maxAmplitude > 1)
        advice.push_back(advice_of(AdviceKind::LoudAmplitudes, 0, verdict.maxAmplitude,
                                   trackmill::largest_safe_scale(verdict.maxAmplitude)));
    if (verdict.conversion.clipped > 0 && verdict.maxFrequency >= BREAKPOINT_MAX + 1)
        advice.push_back(advice_of(AdviceKind::HighFrequencies, 0, verdict.maxFrequency));
    if (!damaged && converts_cleanly(verdict) && group->stream.type == "1TRC") {
        if (const Advice flat = truncation_of(*group); flat.count > 0)
            advice.push_back(flat);
    }
    return advice;
}

// A file without a single byte 0x0D whose counts stop adding up is likely
// to have passed a text-mode transfer that turned CR LF into LF.
bool looks_converted_to_lf(const SharedInput &shared) {
    constexpr std::size_t kEnoughBytes = 4096; // where a 0x0D is all but certain
    SDIF_Input input;
    open_reader(shared, &input);
    const unsigned char *bytes;
    std::size_t seen = 0;
    for (;;) {
        const std::size_t n = SDIF_Peek(&input, SDIF_InputBufferBytes, &bytes);
        if (n == 0 || std::memchr(bytes, '\r', n) != nullptr)
            break;
        seen += n;
        SDIF_SkipBytes(&input, static_cast<long>(n));
    }
    const bool converted = seen >= kEnoughBytes && input.atEnd && !input.failed;
    SDIF_CloseInput(&input);
    return converted;
}

// The command that converts what the compressed file at path holds, in
// any shell: zcat FILE | trackmill /dev/stdin OUT.kvb.
std::string zcat_command(const std::string &path) {
    std::string stem = std::filesystem::path(path).filename().string();
    for (const char *suffix : {".gz", ".sdif"}) {
        const std::size_t n = std::strlen(suffix);
        if (stem.size() > n && stem.compare(stem.size() - n, n, suffix) == 0)
            stem.erase(stem.size() - n);
    }
    return "zcat " + shell_word(path) + " | trackmill /dev/stdin " + shell_word(stem + ".kvb");
}

// The walk of the census over input, into groups, with the damage it met.
// A damaged frame counts for nothing: its rows are garbage, and the frames
// before it are what --salvage keeps.
void walk_frames(SDIF_Walk *walk, std::vector<Gathered> *groups, Census *census) {
    std::vector<std::vector<SDIF_PartialRow>> rows; // of the frame's partial matrices
    std::vector<SDIF_MatrixHeader> matrices;
    while (SDIF_WalkFrame(walk)) {
        const bool partial = SDIF_IsPartialFrame(walk->frame.frameType);
        matrices.clear();
        std::size_t partialMatrices = 0;
        while (SDIF_WalkMatrix(walk)) {
            matrices.push_back(walk->matrix);
            if (partial) {
                if (rows.size() <= partialMatrices)
                    rows.emplace_back();
                if (SDIF_ReadPartialRows(walk, &rows[partialMatrices]))
                    partialMatrices++;
            }
        }
        if (!walk->damage.empty())
            break;
        Gathered &group = group_of(*groups, walk->frame);
        group.stream.frames++;
        note(&group.stream.times, walk->frame.time);
        for (const SDIF_MatrixHeader &matrix : matrices)
            note_kind(group.stream, matrix);
        bool inWindow = false;
        for (std::size_t m = 0; m < partialMatrices; m++) {
            note_rows(group, rows[m]);
            inWindow = inWindow || std::any_of(rows[m].begin(), rows[m].end(), [](const auto &row) {
                           return row.time >= 0 && row.time <= TIME_LIMIT;
                       });
        }
        group.stream.framesInWindow += inWindow;
        if (!walk->overrun.empty())
            census->sizeMismatches++;
    }
    census->damage = walk->damage;
    census->damageOffset = walk->damageOffset;
    census->junkOffset = walk->junkOffset;
}

} // namespace

Census take_census(const char *path, const SharedInput &shared,
                   const std::vector<std::string> &trackmillOptions,
                   const std::string *trackmillReads) {
    Census census;
    census.path = path;
    SDIF_Input input, forVerdict;
    open_reader(shared, &input);
    if (trackmillReads != nullptr)
        forVerdict = input_over(*trackmillReads);
    else
        open_reader(shared, &forVerdict);
    std::vector<Gathered> groups;
    // trackmill's run and the walk go through the file side by side.
    run_beside(
        [&] { census.verdict = predict_trackmill(path, &forVerdict, trackmillOptions); },
        [&] {
            SDIF_Walk walk;
            const SdifResult verdictOfHeader = SDIF_WalkStart(&walk, &input);
            if (verdictOfHeader != SDIF_Ok) {
                census.refusal =
                    bad_file(path, MSG_NOT_SDIF, path, SDIF_PrintableErrorText(verdictOfHeader));
                census.refusal.readerCode = verdictOfHeader;
                census.headerResult = verdictOfHeader;
                return;
            }
            census.header = walk.header;
            census.fileSize = input.size;
            walk_frames(&walk, &groups, &census);
        });
    census.verdictGiven = true;
    for (const SDIF_Input *reader : {&input, &forVerdict}) {
        if (reader->failed && census.readError == 0)
            census.readError = reader->error;
    }
    SDIF_CloseInput(&input);
    SDIF_CloseInput(&forVerdict);
    census.changed = changed_since_shared(shared);
    if (census.refusal.message != nullptr)
        return census;
    for (Gathered &group : groups)
        summarize(&group);
    census.advice = advice_for(groups, census.verdict, !census.damage.empty());
    if (trackmillReads != nullptr)
        census.advice.insert(census.advice.begin(),
                             advice_of(AdviceKind::Compressed, 0, 0, zcat_command(path)));
    const bool anyPartials = std::any_of(groups.begin(), groups.end(),
                                         [](const Gathered &group) { return group.stream.partial; });
    if (census.damage.empty() && !anyPartials)
        census.advice.push_back(advice_of(AdviceKind::NoPartials));
    if (census.junkOffset >= 0)
        census.advice.push_back(advice_of(
            AdviceKind::TrailingJunk, census.junkOffset,
            static_cast<double>(census.fileSize - census.junkOffset),
            census.verdict.status != 0 || !census.verdict.conversion.converted ? "advice" : ""));
    if (!census.damage.empty()) {
        // --salvage helps where the frames before the damage give trackmill
        // two frames at least.
        const bool salvageable =
            std::any_of(groups.begin(), groups.end(),
                        [](const Gathered &group) { return group.stream.framesInWindow >= 2; });
        census.advice.push_back(
            advice_of(salvageable ? AdviceKind::Damaged : AdviceKind::DamagedBeyondSalvage,
                      census.damageOffset));
        if (looks_converted_to_lf(shared))
            census.advice.push_back(advice_of(AdviceKind::TextModeTransfer));
    }
    for (Gathered &group : groups)
        census.streams.push_back(std::move(group.stream));
    return census;
}

int exit_status(const Census &census) {
    return census.refusal.message != nullptr || !census.damage.empty() ? 1 : 0;
}

} // namespace inspect
