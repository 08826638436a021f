// The page controller behind the Exit, Back and Next buttons of the three wizard pages:
// keeps each page's step counter, prepares the page around each step, dispatches to the
// step routines, moves between pages and runs the buttons' hover highlighting.
#pragma once

#include "state/WizardState.h"

#include <array>
#include <functional>

class QWidget;

namespace kit {
class Image;
class Shape;
} // namespace kit

namespace quvo {

class TMainForm;

// A step routine receives true when its step is entered by Next, false when by Back.
using StepRoutine = std::function<void(bool stepDirection)>;

// The step routines and input checks that the pages' own code supplies. A step whose
// routine is empty runs nothing; an empty check passes.
struct StepTables {
    std::array<StepRoutine, 5> install;  // steps 1 to 4 (index = step)
    std::array<StepRoutine, 7> internet; // steps 1 to 6
    std::array<StepRoutine, 3> status;   // steps 1 and 2
    std::function<bool()> validateWanPage;
    std::function<bool()> validateWlanPage;
    std::function<void()> clearErrorMarks;
};

// A page's progress bar: an outline shape showing the full length and a fill shape whose
// width shows the progress.
class ProgressBar {
public:
    ProgressBar(kit::Shape* outline, kit::Shape* fill) : outline_(outline), fill_(fill) {}

    // Shows the outline and an empty fill in the bar colour.
    void Start();
    // Sets the fill to a fraction (0 to 1) of the outline's width.
    void SetFraction(double fraction);
    // The outline's width: the bar's full length in pixels.
    int FullWidth() const;
    // Sets the fill's width in pixels (cut to 0 .. FullWidth()). Steps compute their widths
    // from FullWidth() in integer arithmetic, so each lands on the exact pixel.
    void SetWidth(int width);
    void Hide();

private:
    kit::Shape* outline_;
    kit::Shape* fill_;
};

class PageController {
public:
    explicit PageController(TMainForm& form);

    StepTables& steps() { return steps_; }

    // Page actions: run exactly as a click on the button, whether or not it is enabled.
    void InstallDeviceNext();
    void InstallDeviceBack();
    void InternetSettingNext();
    void InternetSettingBack();
    void NetworkStatusNext();
    void NetworkStatusBack();
    // Exit buttons and the finish button: close the main window.
    void CloseProgram();

    // Hover highlighting: mouse movement over a button, and over a page's background.
    void ButtonMouseMove(HoverFlag button);
    void BackgroundMouseMove(QWidget* page);
    // Shows a button's normal picture if its hover picture is shown.
    void RestoreButton(HoverFlag button);

    ProgressBar InstallProgress() const;
    ProgressBar InternetProgress() const;

private:
    struct HoverButton {
        kit::Image* image;
        std::array<HoverFlag, 2> neighbours;
        int neighbourCount;
    };

    void CloseDialogs(bool alsoProxyNotice);
    void ClearInstallPage();
    void ClearInternetPage();
    void ClearStatusPage();
    struct PageButtons {
        kit::Image* exit;
        kit::Image* back;
        kit::Image* next;
    };
    PageButtons ButtonsOf(QWidget* page) const;
    // The frame around a step: buttons off before it, on after it (as its outcome allows).
    void DisableButtons(QWidget* page);
    void EnableAfterStep(QWidget* page, bool backEnabled, bool nextEnabled);
    void RunInstallStep(bool direction);
    void RunInternetStep(bool direction);
    void HandOverToInternetPage();
    void ReturnToInstallPage();
    static void Run(const StepRoutine& routine, bool direction);

    TMainForm& form_;
    StepTables steps_;
    std::array<HoverButton, kHoverFlagCount> hover_;
};

} // namespace quvo
