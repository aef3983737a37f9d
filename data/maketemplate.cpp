// Build step: writes the template project "DEFAULT.INF" that New loads. The
// template is a fresh project at the set-up's defaults, saved by the
// program's own project writer, so that it always has the layout the program
// reads. Two defaults differ from the set-up's, so that a new user's first
// calculation shows what was entered: the calculation set holds the variant a
// new project shows, and a recalculation refreshes the open report windows
// instead of opening a second, stale one beside each.
//
//     maketemplate <target file>

#include "calc/run/project.h"
#include "calc/vari.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/project.h"
#include "shell/settings.h"
#include "shell/workfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: maketemplate <Zieldatei>\n");
        return 2;
    }
    auto ownUi = std::make_unique<platform::ScriptedUi>();
    platform::ScriptedUi* ui = ownUi.get();
    platform::SetUi(std::move(ownUi));
    const QFileInfo target(QString::fromLocal8Bit(argv[1]));
    try {
        std::unique_ptr<shell::TWorkFolder> work = shell::TWorkFolder::Create();
        bool saved = false;
        {
            shell::TProjectFiles files(*work, target.absolutePath());
            files.SetIdentity(target.absolutePath(), target.fileName());
            calc::TProject& project = files.Project();
            calc::TVari& vari = project.Vari();
            vari.SetCalcSet(std::uint8_t(1u << vari.GetCurrentSlot()));
            vari.NormalizeCalcSet();
            project.PropertyObject().SetUpdateTables(true);
            saved = files.SaveProject();
        }
        // The result cache of a project without results has no use in the
        // program folder.
        QFile::remove(target.absolutePath() + QLatin1Char('/') + target.completeBaseName() + QStringLiteral(".cal"));
        if (!saved) {
            for (const QString& text : ui->MessageTexts())
                std::fprintf(stderr, "%s\n", qPrintable(text));
            return 1;
        }
    } catch (const platform::Exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    return 0;
}
