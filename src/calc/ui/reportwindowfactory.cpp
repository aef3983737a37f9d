/*
 * Builds the report windows a registry asks for, either empty by number or restored from a stream.
 * The number picks the branch: two reports become cube windows, the others table windows that are
 * set up here step by step. Both paths end in the same MDI area, and the registered handler sends
 * each request down one of them.
 */
#include "calc/ui/reportwindowfactory.h"

#include "calc/run/calctable.h"
#include "calc/ui/babktcube.h"
#include "calc/ui/kumuform.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/tableform.h"
#include "platform/errors.h"
#include "structure/planmodel.h"
#include "platform/uiservices.h"
#include "shell/container.h"

#include <memory>

namespace calc {

namespace {

bool IsCubeReport(int number)
{
    return number == kReportBAB || number == kReportKostentraeger;
}

} // namespace

IReportWindow* TReportWindowFactory::NewWindow(TCalcTable& registry, int number)
{
    // Accepts the node and free tables too, which ReadWindow refuses; a number outside the range
    // gives nullptr instead of an exception.
    if (number < 0 || number >= kTableCount)
        return nullptr;
    if (IsCubeReport(number)) {
        IReportWindow* window = NewCubeWindow(registry, number);
        PlaceWindow(dynamic_cast<QWidget*>(window), m_area);
        return window;
    }
    auto* window = new TTableForm(number, &registry, TTableForm::FrameOf(registry.Model().Time()), m_containers);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Grid()->SetSettings(&registry.Model().PropertyObject());
    window->SetArea(m_area);
    // Numbers from kReportCount up are node and free tables and get neither variant columns nor
    // period conversion.
    if (number < kReportCount) {
        window->InitVariantColumns(registry.Model().Vari());
        window->SetPeriodConversion(true);
    }
    return window;
}

IReportWindow* TReportWindowFactory::ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader)
{
    if (number < 0 || number >= kReportCount)
        throw platform::EInOutError(platform::ReadErrorText());
    if (IsCubeReport(number)) {
        IReportWindow* window = ReadCubeWindow(registry, number, reader);
        PlaceWindow(dynamic_cast<QWidget*>(window), m_area);
        return window;
    }
    // Listed nowhere until it is read whole: a window that fails to read
    // goes without reporting to the registry.
    auto window =
        std::make_unique<TTableForm>(number, nullptr, TTableForm::FrameOf(registry.Model().Time()), m_containers);
    // The cells are measured as they are read, with the project's decimals.
    window->Grid()->SetSettings(&registry.Model().PropertyObject());
    window->CreateFromStream(reader);
    // The stream carries its own number; a mismatch raises the read error, and the unique_ptr
    // destroys the window.
    if (window->Number() != number)
        throw platform::EInOutError(platform::ReadErrorText());
    window->SetRegistry(&registry);
    window->SetArea(m_area);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetPeriodConversion(true);
    // From here WA_DeleteOnClose ends the window's life, so the unique_ptr must let go.
    return window.release();
}

void RegisterReportWindows(platform::UiServices& ui, QMdiArea* area, shell::TContainerList* containers)
{
    // The handler may outlive both objects; a QPointer turns null when its object is destroyed.
    ui.RegisterWindow(kReportWindowKind, [area = QPointer<QMdiArea>(area),
                                          containers = QPointer<shell::TContainerList>(containers)](TReportWindowRequest& request) {
        TReportWindowFactory factory(area, containers.data());
        request.window = request.reader ? factory.ReadWindow(request.registry, request.number, *request.reader)
                                        : factory.NewWindow(request.registry, request.number);
    });
}

} // namespace calc
