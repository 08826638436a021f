// What a screen reader hears: every box, list and option of the internet-setting panels and
// of the dialogs is named, in the window's language, by the caption its picture draws; and a
// walk of the whole accessibility tree of every page and dialog finds no control the user can
// reach without a name from the pack of the window's language.
#include "app/resources/BitmapNames.h"
#include "app/resources/LanguagePack.h"
#include "app/resources/LocalizedBitmaps.h"
#include "host/linux/Phonebook.h"
#include "state/ErrorCode.h"
#include "steps/JoinCode.h"
#include "support/Wizard.h"
#include "ui/Image.h"
#include "ui/Panel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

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
    bitmaps::LoadErrorCaption(*w.err);
    bitmaps::LoadProxyCaption(*w.proxy);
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

// The names a language pack gives: every picture's text, each of its slots, and each slot
// without the colon that introduces a box ("Password:" names the box "Password").
struct PackNames {
    QSet<QString> names;
    QString allText; // every text of the pack, for the words that name push buttons
};

// Reads the pack of a language (PackText joins a picture's slots, so it is read here).
PackNames LoadPackNames(int language) {
    PackNames pack;
    auto file = LanguagePack::Load(QDir(PackDir()).filePath(LanguagePackFileName(language)));
    if (!file)
        return pack;
    for (std::string_view base : kLocalizedBaseNames) {
        QFile f(file->textPath(QString::fromLatin1(base.data(), base.size()) +
                               QLatin1String(LanguageSuffix(language))));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        pack.allText += text + QLatin1Char('\n');
        pack.names << text.simplified();
        for (QString slot : text.split(QLatin1Char('\n'))) {
            slot = slot.simplified();
            pack.names << slot;
            if (slot.endsWith(QLatin1Char(':')))
                pack.names << slot.chopped(1).trimmed();
        }
    }
    return pack;
}

const PackNames& Pack(int language) {
    static QHash<int, PackNames> packs;
    if (!packs.contains(language))
        packs.insert(language, LoadPackNames(language));
    return packs[language];
}

// Roles of controls a user operates; a dialog is named by its title.
bool IsInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::Dialog:
        return true;
    default:
        return false;
    }
}

// Where a node sits, by the object names from its window down.
QString PathOf(QAccessibleInterface* node) {
    QStringList parts;
    for (QAccessibleInterface* n = node; n != nullptr; n = n->parent()) {
        QObject* o = n->object();
        parts.prepend(o && !o->objectName().isEmpty() ? o->objectName()
                                                      : QString::number(n->role(), 16));
        if (o && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            break;
    }
    return parts.join(QLatin1Char('/'));
}

// A push button may be named by its own caption when the pack's texts call it that (the
// dialogs' OK, which the messages of every language call "OK").
bool NamedAsThePackCallsIt(QAccessibleInterface* node, const QString& name, const PackNames& own) {
    auto* button = qobject_cast<QAbstractButton*>(node->object());
    if (button == nullptr || button->text().remove(QLatin1Char('&')) != name)
        return false;
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)));
    return own.allText.contains(word);
}

// The name a screen reader speaks. Qt on Linux names a drop-down list by its current item
// and relates its caption as a label, which screen readers speak as the list's name.
QString HeardName(QAccessibleInterface* node) {
    if (node->role() == QAccessible::ComboBox)
        for (const auto& relation : node->relations(QAccessible::Label))
            if (relation.first != nullptr)
                return relation.first->text(QAccessible::Name).simplified();
    return node->text(QAccessible::Name).simplified();
}

// Walks the tree below `node` and adds a line for each control the user can reach (showing,
// and enabled or focusable) that has no name, or a name that is not a text of the pack of
// `language`. Every showing node's object goes into `showing`.
void Walk(QAccessibleInterface* node, int language, QStringList& faults, QSet<QString>& showing) {
    const QAccessible::State state = node->state();
    const bool reachable = !state.invisible && (!state.disabled || state.focusable);
    // The hand cursor marks what the mouse can click; a screen reader must see a control
    // there too.
    auto* widget = qobject_cast<QWidget*>(node->object());
    if (reachable && !state.disabled && widget != nullptr &&
        widget->testAttribute(Qt::WA_SetCursor) &&
        widget->cursor().shape() == Qt::PointingHandCursor && !IsInteractive(node->role()))
        faults << QStringLiteral("%1 (role 0x%2) is clickable but no control to a screen reader")
                      .arg(PathOf(node))
                      .arg(node->role(), 0, 16);
    if (reachable && IsInteractive(node->role())) {
        const QString name = HeardName(node);
        const PackNames& own = Pack(language);
        QString fault;
        if (name.isEmpty()) {
            fault = QStringLiteral("has no name");
        } else if (!own.names.contains(name) && !NamedAsThePackCallsIt(node, name, own)) {
            fault = QStringLiteral("is named \"%1\", no text of this language's pack").arg(name);
            for (int other = kEnglish; other <= kSpanish; ++other)
                if (other != language && Pack(other).names.contains(name))
                    fault += QStringLiteral(" but of the %1 pack").arg(LanguageSuffix(other));
        }
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 (role 0x%2) %3")
                          .arg(PathOf(node))
                          .arg(node->role(), 0, 16)
                          .arg(fault);
    }
    if (state.invisible)
        return; // nothing below a hidden control shows
    if (node->object() != nullptr)
        showing << node->object()->objectName();
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i))
            Walk(child, language, faults, showing);
}

// Every window on screen, walked from its root; `showing` gets the names of the objects the
// walk saw showing.
QStringList WalkAllWindows(int language, QSet<QString>& showing) {
    QStringList faults;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
                Walk(root, language, faults, showing);
    return faults;
}

QStringList WalkAllWindows(int language) {
    QSet<QString> showing;
    return WalkAllWindows(language, showing);
}

// The wizard brought to one page or dialog, the way the program gets there.
struct Scene {
    const char* what;
    std::function<void(Wizard&)> setUp;
    const char* shows; // a control the walk must find showing there
};

PageController& C(Wizard& w) {
    return w.controller();
}

// Hands over to internet-setting step 1 as a successful detection does. The type detection
// asks the router: outside a lab the step is entered as from Back, which shows the same
// choice without asking.
void ToWanChoice(Wizard& w) {
    auto& step1 = C(w).steps().internet[1];
    step1 = [real = step1](bool) { real(false); };
    wizardState().installStep = 4;
    C(w).InstallDeviceNext();
}

void ToWanFields(Wizard& w, QRadioButton* type) {
    ToWanChoice(w);
    type->setChecked(true);
    C(w).InternetSettingNext();
}

void ToOtherWanFields(Wizard& w, QRadioButton* type) {
    ToWanFields(w, w.ui()->ISWANAllPLOtherRB);
    type->setChecked(true);
    C(w).InternetSettingNext();
}

// The wireless step with a security choice picked from the list by keyboard. The channel
// list is filled beforehand, so the step asks no router for it.
void ToWireless(Wizard& w, int security) {
    QComboBox* channels = w.ui()->WLANCHCB;
    for (int ch = 1; ch <= 13; ++ch)
        channels->addItem(QString::number(ch));
    ToWanFields(w, w.ui()->ISWANAllPLDynamicRB);
    QComboBox* list = w.ui()->WLANSecurityCB;
    while (list->currentIndex() < security)
        QTest::keyClick(list, Qt::Key_Down);
}

void ShowError(Wizard& w, int code) {
    wizardState().errorCode = code;
    w.err->Open();
}

const Scene kScenes[] = {
    {"install step 1", [](Wizard&) {}, "InstallDeviceP1DescIB"},
    {"install step 2", [](Wizard& w) { C(w).InstallDeviceNext(); }, "InstallDeviceP2DescIB"},
    {"install step 3",
     [](Wizard& w) {
         C(w).InstallDeviceNext();
         C(w).InstallDeviceNext();
     },
     "InstallDeviceP3DescIB"},
    {"router detection",
     [](Wizard& w) {
         wizardState().installStep = 3;
         C(w).InstallDeviceNext();
         bitmaps::ShowDetectionMessage(*w.main);
     },
     "InstallDeviceP4MsgIB"},
    {"WAN type choice", ToWanChoice, "ISWANAllPLDynamicRB"},
    {"Static IP fields", [](Wizard& w) { ToWanFields(w, w.ui()->ISWANAllPLStaticRB); },
     "StaticDNS2EB"},
    {"PPPoE fields", [](Wizard& w) { ToWanFields(w, w.ui()->ISWANAllPLPPPoERB); },
     "ISWANPPPoEServiceEB"},
    {"other WAN types", [](Wizard& w) { ToWanFields(w, w.ui()->ISWANAllPLOtherRB); },
     "ISSelectTeliaLbl"},
    {"PPTP fields", [](Wizard& w) { ToOtherWanFields(w, w.ui()->ISSelectPPTPRB); },
     "ISWANPPTPPasswordEB"},
    {"L2TP fields", [](Wizard& w) { ToOtherWanFields(w, w.ui()->ISSelectL2TPRB); },
     "ISWANL2TPDHCPRB"},
    {"L2TP fields with a fixed address",
     [](Wizard& w) {
         ToOtherWanFields(w, w.ui()->ISSelectL2TPRB);
         w.Click(w.ui()->ISWANL2TPStaticIPLbl);
         EXPECT_TRUE(w.ui()->ISWANL2TPGatewayEB->isEnabled());
     },
     "ISWANL2TPGatewayEB"},
    {"BigPond fields", [](Wizard& w) { ToOtherWanFields(w, w.ui()->ISSelectBigPondRB); },
     "ISWANBigPondServerEB"},
    {"Telia fields", [](Wizard& w) { ToOtherWanFields(w, w.ui()->ISSelectTeliaRB); },
     "ISWANTeliaPasswordEB"},
    {"wireless, no security", [](Wizard& w) { ToWireless(w, 0); }, "WLANSecurityCB"},
    {"wireless, WEP", [](Wizard& w) { ToWireless(w, 1); }, "WLANKeyEB"},
    {"wireless, WPA-PSK", [](Wizard& w) { ToWireless(w, 2); }, "WLANKeyEB"},
    {"confirmation",
     [](Wizard& w) {
         ToWireless(w, 0);
         C(w).InternetSettingNext();
     },
     "InternetSettingP4Desc1IB"},
    {"network status",
     [](Wizard& w) {
         w.main->BringToFront(w.ui()->NetworkStatusPL);
         wizardState().statusStep = 0;
         C(w).NetworkStatusNext();
         bitmaps::ShowStatusStepMessage(*w.main);
         bitmaps::ShowStatusStep1(*w.main);
     },
     "NetworkStatusStep1MsgIB"},
    {"closing view with its join code",
     [](Wizard& w) {
         RecordAcceptedWireless({"Home", "6", 2, "passphrase"}, true);
         w.main->BringToFront(w.ui()->NetworkStatusPL);
         wizardState().statusStep = 1;
         C(w).NetworkStatusNext();
     },
     "NetworkStatusJoinCodeIB"},
    {"error: router not found", [](Wizard& w) { ShowError(w, kErrNoRouter); }, "ErrMsgForm"},
    {"error: PC needs DHCP", [](Wizard& w) { ShowError(w, kErrPcNeedsDhcp); }, "ErrMsgForm"},
    {"error: wrong password", [](Wizard& w) { ShowError(w, kErrWrongPassword); }, "InputEB"},
    {"error: forgot the password",
     [](Wizard& w) {
         ShowError(w, kErrWrongPassword);
         w.err->RBMsgLblClick();
     },
     "ErrMsgForm"},
    {"error: WAN down", [](Wizard& w) { ShowError(w, kErrWanDown); }, "ErrMsgForm"},
    {"error: router no answer while sending", [](Wizard& w) { ShowError(w, kErrRouterNoAnswer); },
     "ErrMsgForm"},
    {"error: bad WAN settings", [](Wizard& w) { ShowError(w, kErrStatusBadSettings); },
     "ErrMsgForm"},
    {"error: no DNS", [](Wizard& w) { ShowError(w, kErrStatusNoDns); }, "ErrMsgForm"},
    {"error: call support", [](Wizard& w) { ShowError(w, kErrStatusSupport); }, "ErrMsgForm"},
    {"proxy notice",
     [](Wizard& w) {
         wizardState().proxyUrl = "http://proxy.example:3128";
         w.proxy->Open();
     },
     "ProxySettingDlg"},
};

TEST(AccessibilityWalk, EveryReachableControlOfEveryPageAndDialogIsNamedInTheWindowsLanguage) {
    // The PPPoE and VPN steps read the PC's connection profiles: here there are none.
    QTemporaryDir noProfiles;
    ASSERT_TRUE(noProfiles.isValid());
    qputenv(kProfilesDirVariable, noProfiles.path().toUtf8());
    for (int language = kEnglish; language <= kSpanish; ++language) {
        ASSERT_FALSE(Pack(language).names.isEmpty()) << "no pack for language " << language;
        for (const Scene& scene : kScenes) {
            SCOPED_TRACE(std::string(scene.what) + ", language " + LanguageSuffix(language));
            Wizard w(language);
            w.Show();
            scene.setUp(w);
            QApplication::processEvents();
            QSet<QString> showing;
            const QStringList faults = WalkAllWindows(language, showing);
            EXPECT_TRUE(showing.contains(QLatin1String(scene.shows))) << scene.shows;
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            RecordAcceptedWireless({}, false);
        }
    }
    qunsetenv(kProfilesDirVariable);
}

// The walk itself catches each fault it is there for: a control without a name, a name of
// another language's pack or of none, a clickable picture that screen readers do not see as
// a control, and a window title in another language.
TEST(AccessibilityWalk, FindsUnnamedAndWronglyNamedControls) {
    Wizard w(kGerman);
    w.Show();
    ShowError(w, kErrWrongPassword);
    ASSERT_TRUE(WalkAllWindows(kGerman).isEmpty());
    auto* ui = w.err->ui();
    const struct {
        QWidget* control;
        const char* name;
        const char* expected;
    } cases[] = {
        {ui->CaptionXIB, "", "CaptionXIB (role 0x2b) has no name"},
        {ui->OKBBtn, "Close",
         "OKBBtn (role 0x2b) is named \"Close\", no text of this "
         "language's pack but of the EN pack"},
        {ui->InputEB, "Contrase\u00f1a", "InputEB (role 0x2a) is named \"Contrase\u00f1a\""},
        {ui->RBMsgLbl, "Forgot it?", "RBMsgLbl (role 0x1e) is named \"Forgot it?\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString before = c.control->accessibleName();
        c.control->setAccessibleName(QString::fromUtf8(c.name));
        const QStringList faults = WalkAllWindows(kGerman);
        ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(faults[0].contains(QString::fromUtf8(c.expected))) << faults[0].toStdString();
        c.control->setAccessibleName(before);
    }
    // A picture that the mouse can click is a control that a screen reader must know.
    auto stray = std::make_unique<kit::Image>(w.err.get());
    stray->setObjectName(QStringLiteral("StrayIB"));
    stray->setCursor(Qt::PointingHandCursor);
    stray->show();
    {
        const QStringList faults = WalkAllWindows(kGerman);
        ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(faults[0].contains(QStringLiteral("StrayIB")) &&
                    faults[0].contains(QStringLiteral("no control to a screen reader")))
            << faults[0].toStdString();
    }
    stray.reset();
    // A window title in another language is caught like a control's name.
    w.err->setWindowTitle(QStringLiteral("Error"));
    const QStringList faults = WalkAllWindows(kGerman);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].contains(QStringLiteral("\"Error\""))) << faults[0].toStdString();
}

TEST(AccessibilityWalk, DialogTitleAndCloseBoxComeFromThePack) {
    const struct {
        int language;
        const char* errorTitle;
        const char* proxyTitle;
        const char* close;
    } cases[] = {
        {kEnglish, "Error", "Proxy settings", "Close"},
        {kFrench, "Erreur", "Param\u00e8tres du proxy", "Fermer"},
        {kGerman, "Fehler", "Proxy-Einstellungen", "Schlie\u00dfen"},
        {kItalian, "Errore", "Impostazioni proxy", "Chiudi"},
        {kSpanish, "Error", "Configuraci\u00f3n del proxy", "Cerrar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageSuffix(c.language));
        Wizard w(c.language);
        w.Show();
        ShowError(w, kErrNoRouter);
        w.proxy->Open();
        EXPECT_EQ(w.err->windowTitle(), QString::fromUtf8(c.errorTitle));
        EXPECT_EQ(w.proxy->windowTitle(), QString::fromUtf8(c.proxyTitle));
        for (QDialog* dialog :
             {static_cast<QDialog*>(w.err.get()), static_cast<QDialog*>(w.proxy.get())}) {
            auto* box = dialog->findChild<kit::Image*>(QStringLiteral("CaptionXIB"));
            QAccessibleInterface* close = QAccessible::queryAccessibleInterface(box);
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->role(), QAccessible::Button);
            EXPECT_EQ(close->text(QAccessible::Name), QString::fromUtf8(c.close));
            // A screen reader presses it: the dialog closes and the main window is usable.
            ASSERT_NE(close->actionInterface(), nullptr);
            close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_FALSE(dialog->isVisible());
        }
        EXPECT_TRUE(w.main->isEnabled());
        // The word beside the close box closes too.
        ShowError(w, kErrNoRouter);
        (void)QTest::qWaitForWindowExposed(w.err.get());
        w.ClickDialog(w.err.get(), w.err->ui()->CaptionXLbl);
        EXPECT_FALSE(w.err->isVisible());
        EXPECT_TRUE(w.main->isEnabled());
    }
}

} // namespace
} // namespace quvo::test
