// calcdone: Tivaro4 starts it with the project's file name when a
// calculation has ended while the user works in another program.

#include "companions/calcdone/endcalc.h"
#include "platform/ui/qtui.h"

int main(int argc, char** argv)
{
    platform::ui::TApplication app(argc, argv);
    companions::TfrmEndCalc window(QCoreApplication::arguments().mid(1));
    window.show();
    return app.exec();
}
