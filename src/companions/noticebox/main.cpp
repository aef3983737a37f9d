// noticebox: shows the message of its command line until the button is
// pressed. Nothing in the system starts it; scripts and other programs do.

#include "companions/noticebox/noticeform.h"
#include "platform/ui/qtui.h"

int main(int argc, char** argv)
{
    platform::ui::TApplication app(argc, argv);
    companions::TForm1 window(QCoreApplication::arguments().mid(1));
    window.show();
    return app.exec();
}
