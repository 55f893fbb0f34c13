// What a step reads: a file by its path, or the bytes of one in memory
// (which must outlive the step), named in the messages as the programs
// name a file.
#pragma once

#include <string>
#include <string_view>

namespace trackmill {

struct Source {
    std::string path;       // of the file; for bytes, their name in the messages
    std::string_view bytes; // the file's bytes, when inMemory
    bool inMemory = false;
};

inline Source file_source(std::string path) {
    return {std::move(path), {}, false};
}

inline Source bytes_source(std::string_view bytes, std::string name = "<bytes>") {
    return {std::move(name), bytes, true};
}

} // namespace trackmill
