// The router detection on the real window, in a lab's PC namespace against the simulator:
// what the progress bar shows on the way, where a success lands, and that closing the window
// in the middle ends the step without another request or a dialog.
#include "lab_fixture.h"
#include "support/Wizard.h"

#include "ui/Shape.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <vector>

namespace labtest {
namespace {

using quvo::wizardState;

// Records every width the bar's fill takes.
class WidthRecorder : public QObject {
public:
    explicit WidthRecorder(QWidget* fill) { fill->installEventFilter(this); }
    std::vector<int> widths;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int w = static_cast<QResizeEvent*>(event)->size().width();
            if (widths.empty() || widths.back() != w)
                widths.push_back(w);
        }
        return false;
    }
};

std::vector<std::string> Paths(const Lab& lab) {
    std::vector<LogRecord> log;
    std::vector<std::string> paths;
    if (!ReadRequestLog(lab.RequestLogPath(), log))
        return paths;
    for (const LogRecord& r : log) {
        if (r.kind == "http")
            paths.push_back(r.bytes.substr(0, r.bytes.find("\r\n")));
        else
            paths.push_back(r.kind);
    }
    return paths;
}

class DetectionLab : public LabTest {
protected:
    void StartAtStep3() {
        wizard_ = std::make_unique<quvo::test::Wizard>();
        wizard_->Show();
        wizardState().installStep = 3;
    }
    std::unique_ptr<quvo::test::Wizard> wizard_;
};

TEST_F(DetectionLab, BarMovesInExactStepsAndSuccessLeavesForTheInternetPage) {
    ASSERT_TRUE(Build({"--pc", "fixed"}));
    StartAtStep3();
    auto* ui = wizard_->ui();
    WidthRecorder bar(ui->InstallDevicePercentSB);
    wizard_->controller().steps().internet = {}; // the next page's own steps are not timed here
    wizard_->controller().InstallDeviceNext();

    EXPECT_EQ(ui->InstallDevice100SB->width(), 330);
    EXPECT_EQ(bar.widths, (std::vector<int>{0, 47, 66, 165, 247, 330}));
    EXPECT_EQ(wizardState().installStep, 5);
    EXPECT_FALSE(wizardState().installStepFailed);
    EXPECT_EQ(wizard_->main->FrontPage(), ui->InternetSettingPL);
    EXPECT_EQ(wizardState().routerUrl.view(), "http://192.168.0.1");
    EXPECT_FALSE(wizard_->err->isVisible());
    EXPECT_EQ(Paths(lab()), (std::vector<std::string>{
                                "udp", "GET / HTTP/1.0", "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"}));
}

TEST_F(DetectionLab, ClosingTheWindowMidwayEndsTheStepQuietly) {
    ASSERT_TRUE(Build({"--pc", "fixed"}));
    StartAtStep3();
    // Closed while the password probe waits (as soon as its request has reached the router):
    // the login request must never go out.
    QTimer watch;
    std::chrono::steady_clock::time_point closedAt{};
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Paths(lab()).size() == 2) {
            watch.stop();
            closedAt = std::chrono::steady_clock::now();
            wizard_->main->close();
        }
    });
    watch.start(10);
    wizard_->controller().InstallDeviceNext();
    ASSERT_NE(closedAt, std::chrono::steady_clock::time_point{}) << "the probe never went out";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count();

    EXPECT_FALSE(wizard_->main->isVisible());
    EXPECT_FALSE(wizard_->err->isVisible()) << "no dialog after the window has gone";
    EXPECT_LT(seconds, 1.0) << "the rest of the step's waits are not sat out";
    EXPECT_EQ(Paths(lab()), (std::vector<std::string>{"udp", "GET / HTTP/1.0"}));
}

} // namespace
} // namespace labtest
