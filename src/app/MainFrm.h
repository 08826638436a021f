// The main window: three stacked wizard pages, start-up when first shown, clean-up on close.
#pragma once

#include "app/PageController.h"

#include <QWidget>
#include <memory>

namespace Ui {
class MainForm;
}

namespace quvo {

class LanguagePack;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    // Resets the run's shared fields and loads the language pack of the chosen language;
    // a missing pack is reported in a message box and the window then closes when shown.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    Ui::MainForm* ui() const { return ui_.get(); }
    PageController& controller() { return *controller_; }

    // Shows one page and hides the other two.
    void BringToFront(QWidget* page);
    QWidget* FrontPage() const { return front_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FormClose();

    std::unique_ptr<Ui::MainForm> ui_;
    std::unique_ptr<PageController> controller_;
    std::unique_ptr<LanguagePack> pack_;
    QWidget* front_ = nullptr;
    bool shown_ = false;
};

} // namespace quvo
