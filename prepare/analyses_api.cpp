// SDIF analyses for the library's callers: include/trackmill/analyses.h.
#include "trackmill/analyses.h"

#include <cerrno>
#include <cstring>

#include "analysis.h"
#include "atomic_output.h"
#include "gzip_input.h"
#include "prepare_messages.h"
#include "program_files.h"
#include "run_prepare.h"
#include "sdif_write.h"

namespace trackmill {

// With no stream given, the stream of the first partial frame met is used. The file is read into a
// local analysis, so both failure returns leave *analysis as it was.
bool read_sdif(const Source &source, std::optional<std::int32_t> stream, Analysis *analysis,
               Failure *failure) {
    prepare::Analysis read;
    // Set before the read: it makes each kept row add to phases as well as points. It also keeps
    // read_analysis to a single part, since joining parts carries over only the points of a
    // continued partial.
    read.withPhases = true;
    SDIF_Input input;
    LoggedMessage failed;
    if (!open_source(source, &input, prepare::MSG_CANNOT_OPEN, prepare::MSG_SAME_FILE,
                     prepare::MSG_UNREADABLE, &failed)) {
        *failure = failure_of(failed, "trackmill-prepare", source.inMemory);
        return false;
    }
    // The false turns salvage off, so damage refuses the file instead of keeping the frames before
    // it.
    const std::string refused =
        prepare::read_analysis(&input, stream.has_value(), stream.value_or(-1), false, &read);
    SDIF_CloseInput(&input);
    if (!refused.empty()) {
        *failure = failure_of(prepare::unreadable(source.path.c_str(), refused, read),
                              "trackmill-prepare", source.inMemory);
        return false;
    }
    // A stream holding frames of two types gives both names, such as "1TRC, RBEP", which
    // write_sdif refuses.
    analysis->frameType = read.frameType;
    analysis->stream = read.stream;
    analysis->partials.clear();
    analysis->partials.reserve(read.partials.size());
    for (const prepare::Partial &partial : read.partials) {
        AnalysisPartial &out = analysis->partials.emplace_back();
        out.index = partial.index;
        // A partial whose rows were all dropped keeps its index and gets no rows.
        out.rows.resize(partial.points.size());
        for (std::size_t i = 0; i < partial.points.size(); i++) {
            const prepare::Point &point = partial.points[i];
            // Ordering by time moves and drops points and phases together, so i fits both.
            const prepare::PhaseAndBandwidth &phase = partial.phases[i];
            out.rows[i] = {point.time, point.frequency, point.amplitude, phase.phase,
                           phase.bandwidth};
        }
    }
    prepare::free_partials(&read.partials);
    return true;
}

bool write_sdif(const std::vector<AnalysisPartial> &partials, const std::string &frameType,
                std::vector<unsigned char> *bytes, Failure *failure) {
    // Checked before bytes is cleared, so a bad type leaves the caller's bytes alone. 1HRM is
    // refused too, though read_sdif can report it.
    if (frameType != "RBEP" && frameType != "1TRC") {
        *failure =
            make_failure(FailureKind::BadOption, "frame type: give RBEP or 1TRC, not " + frameType);
        return false;
    }
    std::vector<std::pair<double, std::vector<SDIF_PartialPoint>>> points;
    points.reserve(partials.size());
    for (const AnalysisPartial &partial : partials) {
        // The 0 is the length of the new pair's vector, which starts empty.
        std::vector<SDIF_PartialPoint> &to = points.emplace_back(partial.index, 0).second;
        to.reserve(partial.rows.size());
        // Times stay double; the other values are narrowed to float.
        for (const PartialRow &row : partial.rows)
            to.push_back({row.time, static_cast<float>(row.frequency),
                          static_cast<float>(row.amplitude), static_cast<float>(row.phase),
                          static_cast<float>(row.bandwidth)});
    }
    bytes->clear();
    if (std::string refused = SDIF_PutPartials(*bytes, frameType, 1, points); !refused.empty()) {
        *failure = make_failure(FailureKind::BadOption, std::move(refused));
        return false;
    }
    return true;
}

bool write_file(const std::string &path, std::string_view bytes, Failure *failure) {
    AtomicOutput output;
    const char *failed = nullptr;
    int error = 0;
    if (!open_atomic_output(path.c_str(), &output)) {
        failed = "cannot create ", error = errno;
    } else if (!write_fully(fileno(output.file), bytes.data(), bytes.size())) {
        // errno is kept before the abandoning, which may change it.
        failed = "cannot write ", error = errno;
        abandon_atomic_output(&output);
    } else if (!commit_atomic_output(&output)) {
        failed = "cannot write ", error = errno;
    }
    // Still null only when all three steps succeeded.
    if (failed == nullptr)
        return true;
    *failure =
        make_failure(FailureKind::System, failed + path + ": " + reason_of(error), path, -1, error);
    return false;
}

} // namespace trackmill
