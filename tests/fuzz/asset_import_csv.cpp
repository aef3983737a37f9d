// Reading an asset import file of arbitrary bytes either refuses it with a
// message or gives a text that splits into a grid whose every row fits its
// columns; every cell reads for every field's check without leaving it.
#include "finance/abuimport.h"

#include "platform/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("import.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    QString text;
    try {
        text = finance::ReadImportFile(path);
    } catch (const platform::Exception& e) {
        if (e.Message().isEmpty())
            std::abort();
        return 0;
    }
    for (const QString& separator : {QStringLiteral(";"), QStringLiteral("\a")}) {
        for (const bool names : {true, false}) {
            finance::TImportGrid grid;
            try {
                grid = finance::SplitImportFile(text, separator, names);
            } catch (const platform::Exception& e) {
                if (e.Message().isEmpty())
                    std::abort();
                continue;
            }
            if (grid.names.size() != grid.columns || grid.columns > finance::kMaxImportFields)
                std::abort();
            for (std::size_t r = 0; r < grid.rows.size(); ++r)
                if (grid.rows[r].size() > grid.columns)
                    std::abort();
            // The cells' readings once, on the first grid: each check kind
            // on a few rows and columns.
            if (separator == QStringLiteral(";") && names)
                for (std::size_t r = 0; r < grid.rows.size() && r < 8; ++r)
                    for (int c = 1; c <= grid.columns && c <= 8; ++c)
                        for (const int field : {finance::kImpNummer, finance::kImpInvest, finance::kImpZugang})
                            finance::ImportCellReadable(grid.Cell(int(r), c), field);
        }
    }
    return 0;
}
