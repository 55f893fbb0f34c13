/*
 * Each call to convert gets a folder of its own, removed once the output is read, while kvb builds
 * breakpoint bytes for a test to expect or to feed in.
 */
#include "end_to_end.h"

namespace conversion {

Result convert(const fixture::Bytes &input, const std::vector<std::string> &options) {
    const std::string folder = program::make_folder();
    fixture::write_file(folder + "/in.sdif", input);
    std::vector<std::string> args = options;
    args.push_back("in.sdif");
    args.push_back("out.kvb");
    Result result;
    result.outcome = program::run_trackmill(folder, args);
    result.outputExists = program::file_exists(folder + "/out.kvb");
    result.output = program::read_file(folder + "/out.kvb");
    program::remove_folder(folder);
    return result;
}

std::string kvb(const std::vector<int> &values) {
    std::string bytes;
    for (int value : values) {
        // The mask keeps the low 16 bits, stored low byte first: -2 becomes 0xFFFE and is written
        // as FE FF.
        const auto bits = static_cast<unsigned>(value) & 0xFFFFu;
        bytes.push_back(static_cast<char>(bits & 0xFF));
        bytes.push_back(static_cast<char>(bits >> 8));
    }
    return bytes;
}

} // namespace conversion
