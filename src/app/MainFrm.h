// The main window: three stacked wizard pages, start-up when first shown, clean-up on close.
#pragma once

#include "app/MainFormUi.h"
#include "app/PageController.h"

#include <QWidget>
#include <memory>

namespace quvo {

class LanguagePack;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    // Resets the run's shared fields and loads the language pack of the chosen language;
    // a missing pack is reported in a message box and the window then closes when shown.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window's controls. The Internet-setting page's input panels are built after the
    // first frame; asking for the controls at any other time than during start-up builds
    // them at once, so every control exists for every caller but start-up itself.
    Ui::MainForm* ui() const;
    // The page controller; outside start-up its step tables already hold the
    // Internet-setting steps, which are registered with the panels they work on.
    PageController& controller();

    // Shows one page and hides the other two.
    void BringToFront(QWidget* page);
    QWidget* FrontPage() const { return front_; }

signals:
    // The window's first frame has been drawn and the deferred controls now exist.
    void firstFrameShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void FormClose();
    // Builds the Internet-setting page's input panels on their page and connects them.
    void BuildInternetFields();
    // Builds them unless they exist or start-up is under way.
    void EnsureInternetFields() const;
    void AfterFirstFrame();

    std::unique_ptr<Ui::MainForm> ui_;
    std::unique_ptr<PageController> controller_;
    std::unique_ptr<LanguagePack> pack_;
    QWidget* front_ = nullptr;
    QString styleSheet_; // the form's, applied with the input panels
    bool shown_ = false;
    bool painted_ = false;
    bool fieldsBuilt_ = false;
    bool startingUp_ = true; // construction and the first show: the panels wait
};

} // namespace quvo
