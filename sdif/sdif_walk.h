// A walk over a whole SDIF file, frame by frame and matrix by matrix, for
// the tools that look at every frame. Unlike the converter, which takes the
// file on trust, it checks each frame and matrix header against the bytes
// that are there and against each other, and stops at the first damage with
// its byte offset and a plain description.
//
//   SDIF_Walk walk;
//   if (SDIF_WalkStart(&walk, &input) != SDIF_Ok) ...   // the reader's code
//   while (SDIF_WalkFrame(&walk))
//       while (SDIF_WalkMatrix(&walk))
//           SDIF_WalkReadData(&walk, &values);          // or skipped
//   if (!walk.damage.empty()) ...
//
// Frames are walked by their matrix headers: when a frame's matrices run
// past the end its size field gives, the walk notes where (overrun) and
// goes on by the matrices, as the bytes of a known writer need: it gives
// float64 frames the size float32 data would have. Matrices that end before
// the size field says, and a frame followed by bytes that are no frame
// header, are damage, found after the frame's last matrix: no writer makes
// them, a transfer that drops bytes (CR LF made LF) does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdif_headers.h"
#include "sdif_read.h"
#include "sdif_result.h"

// The walk reads the input it was started on; the input's size (-1 when it
// cannot tell, as for a pipe) bounds every header and every matrix, and its
// offset is where the walk stands.
struct SDIF_Walk {
    SDIF_Input *input = nullptr;
    SDIF_GlobalHeader header{};

    // The current frame, where it starts (also when its header is at fault)
    // and where its size field ends it.
    SDIF_FrameHeader frame{};
    std::int64_t frameOffset = 0;
    std::int64_t frameEnd = 0;
    bool inFrame = false;
    std::int32_t matricesRead = 0;
    // The first matrix of the current frame that runs past the end its size
    // field gives, and how; empty when the matrices fit.
    std::string overrun;
    std::int64_t overrunOffset = 0;

    // The current matrix, where it starts, and its data's size with padding.
    SDIF_MatrixHeader matrix{};
    std::int64_t matrixOffset = 0;
    std::int64_t dataBytes = 0;
    bool dataUnread = false;

    // What ended the walk before the end of the file, and where: the start
    // of the frame or matrix header at fault. Empty when nothing did.
    std::string damage;
    std::int64_t damageOffset = 0;

    // Where bytes that begin no frame follow the last frame, with no frame
    // header near its end (a stray header, a note appended): the walk ends
    // there, every frame before it whole. -1 when there are none.
    std::int64_t junkOffset = -1;
};

// Starts a walk on input, which stands at the start of the file: reads and
// validates the global header. Returns SDIF_Ok (with walk->damage set when
// the header claims more bytes than the file has), or the code of
// SDIF_ReadGlobalHeaderFields.
SdifResult SDIF_WalkStart(SDIF_Walk *walk, SDIF_Input *input);

// Starts a walk on input, another reader of the file of walk from, at the
// frame header at offset, for a part of the file read beside the rest.
// Returns SDIF_Ok, or SDIF_SkipFailed when input cannot be moved there.
SdifResult SDIF_WalkFrom(SDIF_Walk *walk, const SDIF_Walk &from, SDIF_Input *input,
                         std::int64_t offset);

// Skips what is left of the current frame, so that the walk stands where
// the next frame would start. Returns false at damage.
bool SDIF_WalkEndFrame(SDIF_Walk *walk);

// Moves to the next frame, skipping what is left of the current one.
// Returns true with walk->frame; false at the end of the file or at damage
// (walk->damage then says what).
bool SDIF_WalkFrame(SDIF_Walk *walk);

// Moves to the next matrix of the current frame, skipping the data of the
// current one. Returns true with walk->matrix (check walk->overrun); false
// after the frame's last matrix or at damage.
bool SDIF_WalkMatrix(SDIF_Walk *walk);

// Hands on rows of the current matrix as they stand in the file
// (big-endian), count whole rows at rows, valid during the call.
using SDIF_RowsTaker = void (*)(const unsigned char *rows, std::int64_t count, void *context);

// Reads the data of the current matrix, a run of whole rows at a time,
// handing each run to take with context, and its padding. Returns true;
// false at damage or when the data was read or skipped already.
bool SDIF_WalkReadRows(SDIF_Walk *walk, SDIF_RowsTaker take, void *context);

// The element of dataType at at, as a number (text as its byte value).
double SDIF_Element(const unsigned char *at, std::int32_t dataType);

// Reads the data of the current matrix, row by row, into values as numbers
// (text as its byte values), and its padding. Returns true; false at damage
// or when the data was read or skipped already.
bool SDIF_WalkReadData(SDIF_Walk *walk, std::vector<double> *values);

// The signature as text, a byte outside printable ASCII as \xNN.
std::string SDIF_SignatureText(const char signature[4]);

// A matrix data type as text: "float32", "float64", else "data type 0xNNNN".
std::string SDIF_DataTypeName(std::int32_t dataType);
