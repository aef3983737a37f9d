#pragma once
// Windows metafiles (".wmf") as SVG drawings: the records that pictures and
// charts of other programs use (window origin and extent, pens, brushes,
// fonts, rectangles, ellipses, polygons, polylines, lines and text) are
// played onto an SVG generator. Every count and length is checked against
// the record it lies in; an unknown record is skipped.
//
// Layout: an optional placeable header (22 bytes: key 0x9AC6CDD7, handle,
// bounding box left, top, right, bottom as int16, units per inch, reserved,
// checksum), the header (18 bytes: type, header size 9, version, file size
// in words, object count, largest record, unused), then records: size in
// 16-bit words (uint32, the 6 header bytes included), function (uint16),
// parameters.

#include <QByteArray>

namespace output {

// The metafile as SVG; empty when it is no Windows metafile.
QByteArray WmfToSvg(const QByteArray& wmf);

} // namespace output
