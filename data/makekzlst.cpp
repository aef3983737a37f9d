// Build step: writes the predefined table values "KZ.LST" that the editor of
// a key figure offers. The records come from the layouts of the standard
// reports through the program's own code, so that every code names a row the
// key figures can read.
//
//     makekzlst <target file>

#include "calc/run/kzlst.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: makekzlst <Zieldatei>\n");
        return 2;
    }
    try {
        platform::WriteFileBytes(QString::fromLocal8Bit(argv[1]), calc::MakeKZListBytes());
    } catch (const platform::Exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    return 0;
}
