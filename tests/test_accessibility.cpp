// What a screen reader hears: every box, list and option of the internet-setting panels and
// of the dialogs is named, in the window's language, by the caption its picture draws.
#include "app/resources/LocalizedBitmaps.h"
#include "state/ErrorCode.h"
#include "support/Wizard.h"
#include "ui/Panel.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

// Loads every picture that captions a control, as the steps and dialogs do.
void LoadAllCaptions(Wizard& w) {
    TMainForm& f = *w.main;
    for (WanPanel p : {WanPanel::All, WanPanel::Static, WanPanel::Pppoe, WanPanel::Other,
                       WanPanel::Pptp, WanPanel::L2tp, WanPanel::BigPond, WanPanel::Telia})
        bitmaps::ShowWanPanel(f, p);
    bitmaps::ShowWlanPanel(f);
    bitmaps::LoadWpaKeyCaption(f);
    bitmaps::LoadWpaKeyDescription(f, true);
    bitmaps::LoadErrorMessage(*w.err, "ERRIDPWD");
    bitmaps::LoadProxyMessage(*w.proxy);
}

TEST(Accessibility, EveryBoxListAndOptionIsNamedInEachLanguage) {
    for (int language = kEnglish; language <= kSpanish; ++language) {
        Wizard w(language);
        w.Show();
        LoadAllCaptions(w);
        for (QWidget* window :
             {static_cast<QWidget*>(w.main.get()), static_cast<QWidget*>(w.err.get()),
              static_cast<QWidget*>(w.proxy.get())}) {
            QList<QWidget*> controls;
            for (auto* c : window->findChildren<QLineEdit*>())
                controls << c;
            for (auto* c : window->findChildren<QComboBox*>())
                controls << c;
            for (auto* c : window->findChildren<QRadioButton*>())
                controls << c;
            for (auto* c : window->findChildren<kit::Label*>())
                controls << c;
            ASSERT_FALSE(controls.isEmpty());
            for (QWidget* c : controls) {
                // A combo box's own line edit and list are Qt's parts, named by the box.
                if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const QString name = c->accessibleName();
                EXPECT_FALSE(name.isEmpty())
                    << c->objectName().toStdString() << " in language " << language;
                EXPECT_FALSE(name.endsWith(QLatin1Char(':'))) << name.toStdString();
            }
        }
    }
}

TEST(Accessibility, NamesAreTheCaptionsOfTheWindowsLanguage) {
    const struct {
        int language;
        const char* user;
        const char* password;
        const char* dialogPassword;
        const char* proxy;
        const char* dynamic;
    } cases[] = {
        {kEnglish, "User name", "Password", "Password", "Proxy server", "Dynamic IP"},
        {kFrench, "Identifiant", "Mot de passe", "Mot de passe", "Serveur proxy", "IP dynamique"},
        {kGerman, "Benutzername", "Kennwort", "Kennwort", "Proxyserver", "Dynamische IP"},
        {kItalian, "Nome utente", "Password", "Password", "Server proxy", "IP dinamico"},
        {kSpanish, "Usuario", "Contraseña", "Contraseña", "Servidor proxy", "IP dinámica"},
    };
    for (const auto& c : cases) {
        Wizard w(c.language);
        w.Show();
        LoadAllCaptions(w);
        auto* ui = w.ui();
        EXPECT_EQ(ui->PPPoEUsernameEB->accessibleName(), QString::fromUtf8(c.user));
        EXPECT_EQ(ui->PPPoEPasswordEB->accessibleName(), QString::fromUtf8(c.password));
        EXPECT_EQ(ui->ISWANTeliaPasswordEB->accessibleName(), QString::fromUtf8(c.password));
        EXPECT_EQ(w.err->ui()->InputEB->accessibleName(), QString::fromUtf8(c.dialogPassword));
        EXPECT_EQ(w.proxy->ui()->InputEB->accessibleName(), QString::fromUtf8(c.proxy));
        EXPECT_EQ(ui->ISWANAllPLDynamicRB->accessibleName(), QString::fromUtf8(c.dynamic));
        EXPECT_EQ(ui->ISSelectDynamicLbl->accessibleName(), QString::fromUtf8(c.dynamic));
    }
}

TEST(Accessibility, KeyBoxFollowsItsCaptionAndHint) {
    Wizard w(kEnglish);
    w.Show();
    TMainForm& f = *w.main;
    bitmaps::ShowWlanPanel(f);
    bitmaps::LoadWepKeyCaption(f);
    bitmaps::LoadWepKeyDescription(f, false);
    EXPECT_EQ(w.ui()->WLANKeyEB->accessibleName(), QStringLiteral("WEP key"));
    EXPECT_EQ(w.ui()->WLANKeyEB->accessibleDescription(), PackText(kEnglish, "WEPKEYDESCERREN"));
    bitmaps::LoadWpaKeyCaption(f);
    bitmaps::LoadWpaKeyDescription(f, true);
    EXPECT_EQ(w.ui()->WLANKeyEB->accessibleName(), QStringLiteral("WPA passphrase"));
    EXPECT_EQ(w.ui()->WLANKeyEB->accessibleDescription(), PackText(kEnglish, "WPAKEYDESCEN"));
}

TEST(Accessibility, ThePasswordLinkIsALinkThatAScreenReaderCanPress) {
    Wizard w(kEnglish);
    w.Show();
    wizardState().errorCode = kErrWrongPassword;
    w.err->Open();
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(w.err->ui()->RBMsgLbl);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Forgot the password?"));
    ASSERT_NE(link->actionInterface(), nullptr);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(wizardState().errorCode, kErrForgotPassword);
    EXPECT_TRUE(Shows(w.err->ui()->MsgIB, kEnglish, "ERRIDLOGINEN"));
}

} // namespace
} // namespace quvo::test
