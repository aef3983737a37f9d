#pragma once
// Enhanced metafiles from outside (pictures in report files, pictures the
// user inserts) are read by a library that trusts the counts and offsets in
// the file. Two guards stand before it:
//
// 1. CheckEmf walks the file's record frame here, in the program: every
//    record's type and size lie inside the file, the header's own fields
//    (signature, byte and record counts, the description and pixel-format
//    blocks) fit the header record, the picture is no larger than the
//    bounds below, and the last record is the end-of-file record.
// 2. ConvertEmf hands a checked picture to the reading program "tvremf"
//    beside the executable, which checks each record's inner counts and
//    converts it to SVG in a process of its own, under a memory and CPU
//    bound; the program waits a bounded time and takes a bounded answer.
//    A picture that takes the reader down ends that process only.
//
// Record frame (little-endian, every record):
//   0  4  type                 4  4  size in bytes (>= 8, a multiple of 4)
// Header record (type 1), fixed part of 88 bytes:
//   8 16  bounds (device units)     24 16  frame (0.01 mm): left top right bottom
//  40  4  signature " EMF"          44  4  version
//  48  4  bytes in the file         52  4  records in the file
//  56  2  handles                   58  2  reserved
//  60  4  description length (UTF-16 characters)
//  64  4  description offset        68  4  palette entries
//  72  8  device size (pixels)      80  8  device size (mm)
// and, in a header of at least 100 bytes:
//  88  4  pixel-format size         92  4  pixel-format offset
//  96  4  OpenGL flag

#include <QByteArray>
#include <QString>

namespace output {

// A report picture larger than this is refused before it is read.
constexpr qsizetype kMaxEmfBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxEmfRecords = 100000;
// The frame's width and height, in 0.01 mm: 10 m.
constexpr qint64 kMaxEmfFrame = 1000000;
// What the reading program may answer and how long it may take.
constexpr qint64 kMaxEmfSvgBytes = 64 * 1024 * 1024;
constexpr int kEmfTimeoutMs = 10000;

// Empty when the picture's frame holds, else why not (German, for the user).
QString CheckEmf(const QByteArray& emf);
// The part of that check a file's size alone decides, before it is read.
QString CheckEmfSize(qint64 size);

struct TEmfConversion {
    QByteArray svg;  // empty on failure
    QString error;   // why, in German; empty on success
};

// The checked picture as SVG, read by the reading program. program: the
// reading program's path (empty: "tvremf" beside the executable).
TEmfConversion ConvertEmf(const QByteArray& emf, int timeoutMs = kEmfTimeoutMs, const QString& program = {});

// The reading program's name beside the executable.
QString EmfReaderPath();

} // namespace output
