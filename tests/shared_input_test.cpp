// An input shared by several readers: each from the start, a regular file
// through its descriptor, a pipe through memory; a change seen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "program_run.h"
#include "sdif_fixture.h"
#include "shared_input.h"

namespace {

// Opens the same six bytes as a regular file and as a named pipe, shares the input after a first
// look at it, and reads it through two readers in turn. A second case rewrites a file after
// sharing it and asks whether the change is noticed. The helper gathers single bytes until a read
// gives anything but SDIF_Ok, so a read error shows as a string that is too short.
std::string read_through(SDIF_Input *reader) {
    std::string bytes;
    char c;
    while (SDIF_ReadBytes(&c, 1, reader) == SDIF_Ok)
        bytes += c;
    return bytes;
}

TEST(SharedInput, ReadersOfAFileOrAPipeEachReadItAll) {
    const std::string folder = program::make_folder();
    const std::string file = folder + "/in", fifo = folder + "/ff";
    ASSERT_TRUE(fixture::write_file(file, {'S', 'D', 'I', 'F', '1', '2'}));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {file, fifo}) {
        // The writer is started before the open below because opening a named pipe for reading
        // waits until something opens it for writing. The regular file needs no writer, which -1
        // records for the end of the loop.
        const int writer = path == fifo ? program::start_writer(fifo, "SDIF12") : -1;
        SDIF_Input input;
        ASSERT_EQ(SDIF_OpenFile(path.c_str(), &input), SDIF_Ok);
        const unsigned char *ahead;
        ASSERT_EQ(SDIF_Peek(&input, 4, &ahead), 4u); // as the programs look first
        SharedInput shared;
        ASSERT_TRUE(share_input(&input, &shared));
        EXPECT_EQ(shared.file != nullptr, path == file);
        SDIF_Input first, second;
        open_reader(shared, &first);
        open_reader(shared, &second);
        char c;
        // One byte goes through first before second reads anything. With a common position second
        // would miss the S, and first would then find nothing left of "DIF12".
        ASSERT_EQ(SDIF_ReadBytes(&c, 1, &first), SDIF_Ok);
        EXPECT_EQ(read_through(&second), "SDIF12") << path;
        EXPECT_EQ(read_through(&first), "DIF12") << path;
        EXPECT_FALSE(changed_since_shared(shared));
        SDIF_CloseInput(&first);
        SDIF_CloseInput(&second);
        SDIF_CloseInput(&input);
        if (writer >= 0)
            program::end_writer(writer);
    }
    program::remove_folder(folder);
}

TEST(SharedInput, AFileWrittenMeanwhileIsSeenChanged) {
    const std::string folder = program::make_folder();
    const std::string file = folder + "/in";
    ASSERT_TRUE(fixture::write_file(file, {'S', 'D', 'I', 'F'}));
    SDIF_Input input;
    ASSERT_EQ(SDIF_OpenFile(file.c_str(), &input), SDIF_Ok);
    SharedInput shared;
    ASSERT_TRUE(share_input(&input, &shared));
    EXPECT_FALSE(changed_since_shared(shared));
    // The length goes from 4 to 5 bytes, so the two states differ in more than a modification
    // time, which can be equal for writes close together.
    ASSERT_TRUE(fixture::write_file(file, {'S', 'D', 'I', 'F', 0})); // in place, a byte longer
    EXPECT_TRUE(changed_since_shared(shared));
    SDIF_CloseInput(&input);
    program::remove_folder(folder);
}

} // namespace
