// The settings dialog: account and public profile, local model paths with the engine's
// status, and the inference defaults.
#include "widgets/account/settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "models/cloud_user_profile.h"
#include "services/common/diagnostics.h"
#include "services/engine/api_service.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/account/avatar_circle.h"
#include "widgets/account/settings_tab_button.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Builds a modal dialog of three stacked pages and saves them by two routes: profile fields pass
// validateProfile() on their way to the cloud service, while model paths and the negative prompt
// go through storeLocalValues() into the library. The constructor fills the pages from the
// session's current profile and from defaults, then starts three detached coroutines for the fresh
// profile, the stored settings and the engine's state. The member coroutines hold the dialog by
// QPointer and check it after waiting, before touching members. Closing runs through done(), which
// keeps the dialog open until a changed negative prompt is stored.
const QStringList SettingsDialog::reservedUsernames{
    "admin", "administrator", "root", "system", "moderator", "mod", "support", "official", "staff", "help", "security",
};

namespace {

// The limits count UTF-16 units and serve the input fields, the counters and validateProfile()
// alike. The messages there and the captions under the name and bio fields spell the numbers out
// as text, so a changed limit needs the same change in those strings.
constexpr int displayNameLimit = 50;
constexpr int bioLimit = 160;
constexpr int avatarLimit = 1000;

// Without a profile the name is empty. The user name replaces a display name that is absent, but
// not one that is present and empty.
QString nameOf(const std::optional<CloudUserProfile> &profile)
{
    if (!profile)
        return {};
    return profile->displayName.value_or(profile->username);
}

// Writes settings in the library: the reason when it could not (also logged), else none.
QCoro::Task<std::optional<QString>> storeSettings(QPointer<DatabaseService> database,
                                                  QList<QPair<QString, QString>> values)
{
    try {
        if (!database)
            co_return QStringLiteral("the library is not available");
        // The library is initialised before the first write. The values then go out one after the
        // other in list order, and the first failure ends the loop, so later values are not tried.
        co_await database->init();
        for (const auto &[key, value] : values) {
            // The library can be destroyed during the wait for the previous write, so the pointer
            // is tested again before each one.
            if (!database)
                co_return QStringLiteral("the library is not available");
            co_await database->setSetting(key, value);
        }
        co_return std::nullopt;
    } catch (const std::exception &e) {
        const QString reason = QString::fromUtf8(e.what());
        Diagnostics::log("SettingsDialog", QStringLiteral("Could not store the settings: %1").arg(reason));
        co_return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    } catch (...) {
        Diagnostics::log("SettingsDialog", QStringLiteral("Could not store the settings."));
        co_return QStringLiteral("unknown error");
    }
}

// A labelled field with its caption and, at the caption's end, a counter.
QWidget *fieldBlock(const QString &label, QWidget *field, const QString &caption, QLabel *counter, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plainLabel(label, {.font = TextRole::captionStrong, .wrap = false, .parent = block}));
    column->addWidget(field);
    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(
        plainLabel(caption, {.font = TextRole::note, .role = "muted", .wrap = false, .parent = block}), 1);
    // The counter is optional. The caption has stretch 1 and takes the free width, which pushes
    // the counter to the right edge.
    if (counter)
        captionRow->addWidget(counter);
    column->addLayout(captionRow);
    return block;
}

// Returns the frame and hands its label back through text, so that the caller can fill the label
// and show or hide the frame separately. The frame starts hidden and has no text until a message
// is set.
QFrame *banner(const QString &tone, const QString &icon, QLabel **text, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("SettingsBanner"));
    frame->setProperty("tone", tone);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(MaterialIcons::label(icon, 16, frame, tone), 0, Qt::AlignTop);
    *text = plainLabel(QString(), {.font = TextRole::caption, .wrap = false, .parent = frame});
    (*text)->setProperty("tone", tone);
    (*text)->setWordWrap(true);
    row->addWidget(*text, 1);
    frame->hide();
    return frame;
}

// The engine's host and port, as the status line shows them.
QString engineAddress(const EngineAddress &address)
{
    const QUrl url(address.baseUrl());
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setProperty("role", QStringLiteral("transparent"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the view, so its labels wrap there. This is needed because the
    // horizontal scroll bar is switched off and wider content would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

SettingsDialog::SettingsDialog(int initialTab, QWidget *parent, StudioServices services)
    : QDialog(parent), m_services(services), _selectedTab(initialTab)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    setMaximumSize(740, 600);
    resize(740, 600);

    // The session's current profile fills the fields without waiting for the network. The m_opened
    // values remember this starting point: refreshAtOpening() compares the fields with them to see
    // what the user has edited. They must be set before _buildAccountTab(), which puts them into
    // the fields.
    const std::optional<CloudUserProfile> profile = m_services.authService()->currentUser();
    m_openedName = nameOf(profile);
    m_openedBio = profile ? profile->bio.value_or(QString()) : QString();
    m_openedAvatar = profile ? profile->avatarUrl.value_or(QString()) : QString();
    // Without a signed-in profile the switch starts as public.
    _isPublicProfile = profile ? profile->isPublicProfile : true;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *rail = new QFrame(this);
    rail->setObjectName(QStringLiteral("SettingsRail"));
    rail->setFixedWidth(210);
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(14, 20, 14, 16);
    railColumn->setSpacing(6);
    railColumn->addWidget(plainLabel(QStringLiteral("Settings"),
                                     {.font = TextRole::headline, .role = "title", .wrap = false, .parent = rail}));
    railColumn->addSpacing(10);
    // The index ties a button to its page. It must match the order in which the pages are added to
    // m_pages and the order of the titles in selectTab().
    railColumn->addWidget(_buildTabButton(0, QStringLiteral("person"), QStringLiteral("Account")));
    railColumn->addWidget(_buildTabButton(1, QStringLiteral("tune"), QStringLiteral("Models & Paths")));
    railColumn->addWidget(_buildTabButton(2, QStringLiteral("speed"), QStringLiteral("Inference Defaults")));
    railColumn->addStretch(1);
    QLabel *version = plainLabel(QStringLiteral("Halvex Studio v0.4.1 (build 5)"),
                                 {.font = TextRole::note, .role = "muted", .wrap = false, .parent = rail});
    version->setObjectName(QStringLiteral("settings_app_version"));
    railColumn->addWidget(version);
    // The dialog's own notices (the LoRA folder's) show above the version text.
    BottomNotice::keepClear(version);
    row->addWidget(rail);

    auto *main = new QWidget(this);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(22, 16, 16, 0);
    mainColumn->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    m_title = plainLabel(QString(), {.font = TextRole::headline, .role = "title", .wrap = false, .parent = main});
    m_title->setObjectName(QStringLiteral("SettingsPageTitle"));
    titleRow->addWidget(m_title, 1);
    auto *close = new QToolButton(main);
    close->setProperty("role", QStringLiteral("icon-button"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 20, ColorRole::muted));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    mainColumn->addLayout(titleRow);
    auto *divider = new QFrame(main);
    divider->setProperty("role", QStringLiteral("divider"));
    mainColumn->addWidget(divider);
    // This banner sits above the page stack and not inside a page, because storing can fail on
    // closing from whichever tab is open and the message has to be seen there.
    m_storeErrorBanner = banner(QStringLiteral("danger"), QStringLiteral("error_outline"), &m_storeErrorLabel, main);
    m_storeErrorLabel->setObjectName(QStringLiteral("SettingsStoreError"));
    mainColumn->addWidget(m_storeErrorBanner);

    m_pages = new QStackedWidget(main);
    m_pages->addWidget(scrolling(_buildAccountTab(), m_pages));
    m_pages->addWidget(scrolling(_buildModelsTab(), m_pages));
    m_pages->addWidget(scrolling(_buildDefaultsTab(), m_pages));
    mainColumn->addWidget(m_pages, 1);
    row->addWidget(main, 1);

    // The session can change while the dialog is open, for example after a balance refresh. The
    // dialog is the context object, so the connection ends with it.
    connect(m_services.authService(), &AuthService::changed, this, [this] { refreshAccount(); });
    // These four calls bring the finished widgets in line with the members. They come after all
    // three pages are built, since they write to the title, the tab buttons, the labels and the
    // spinners.
    selectTab(initialTab);
    refreshAccount();
    refreshBanners();
    updateBusy();

    // The engine client must exist before checkEngine() starts, which takes its pointer. As a
    // child of the dialog it is destroyed together with it.
    m_engine = new ApiService(m_services.engineAddress(), this);
    // The three tasks do not wait for each other, and the dialog can be used meanwhile. Each one
    // updates its own part of the pages when its answer arrives, so the order in which they finish
    // does not matter.
    startDetached(refreshAtOpening(), "SettingsDialog", "Refreshing at opening");
    startDetached(loadLocalValues(), "SettingsDialog", "Loading the local values");
    startDetached(checkEngine(), "SettingsDialog", "Checking the engine");
}

SettingsDialog::~SettingsDialog() = default;

QPushButton *SettingsDialog::_buildTabButton(int index, const QString &icon, const QString &label)
{
    auto *button = new SettingsTabButton(icon, label, this);
    connect(button, &QPushButton::clicked, this, [this, index] { selectTab(index); });
    // The list grows to fit the index, so buttons need not be created in order. Index 2 on an
    // empty list makes three entries, with the first two null until their buttons come.
    // selectTab() uses all entries and may run only when none is null.
    if (m_tabs.size() <= index)
        m_tabs.resize(index + 1);
    m_tabs[index] = button;
    return button;
}

void SettingsDialog::selectTab(int index)
{
    _selectedTab = index;
    // Anything other than 0 or 1 leads to the last page, so an initial tab of 7 or -1 opens the
    // inference defaults and the title lookup stays in range. _selectedTab keeps the index as it
    // was given.
    const int page = index == 0 ? 0 : index == 1 ? 1 : 2;
    static const QStringList titles{QStringLiteral("Account Overview"), QStringLiteral("Models & Local Paths"),
                                    QStringLiteral("Inference Defaults")};
    m_title->setText(titles.at(page));
    m_pages->setCurrentIndex(page);
    // The cast relies on _buildTabButton() storing SettingsTabButton objects in this list. The
    // comparison uses the mapped page, so exactly the button of the visible page is marked.
    for (int i = 0; i < m_tabs.size(); ++i)
        static_cast<SettingsTabButton *>(m_tabs.at(i))->setSelected(i == page);
}

QString SettingsDialog::pageTitle() const
{
    return m_title->text();
}

// Creates the account page with its fields prefilled, but leaves the texts that depend on the
// profile empty for refreshAccount(). The text signals are connected at the very end, because
// their handlers write to counters and labels from the whole page, among them the storage figure
// near the bottom.
QWidget *SettingsDialog::_buildAccountTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 6, 10, 20);
    column->setSpacing(14);

    // Profile card.
    auto *card = new QFrame(page);
    card->setProperty("role", QStringLiteral("card"));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 14, 14, 14);
    cardRow->setSpacing(14);
    m_avatar = new AvatarCircle(56, card);
    cardRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    m_name = plainLabel(QString(), {.font = TextRole::sectionTitle, .role = "title", .wrap = false, .parent = card});
    m_name->setObjectName(QStringLiteral("SettingsProfileName"));
    nameRow->addWidget(m_name);
    QLabel *creator = plainLabel(QStringLiteral("CREATOR"),
                                 {.font = TextRole::tinyBadge, .wrap = false, .parent = card});
    creator->setObjectName(QStringLiteral("SettingsCreatorTag"));
    nameRow->addWidget(creator);
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    m_email = plainLabel(QString(), {.font = TextRole::caption, .role = "muted", .wrap = false, .parent = card});
    who->addWidget(m_email);
    m_handle = plainLabel(QString(), {.font = TextRole::caption, .role = "muted", .wrap = false, .parent = card});
    who->addWidget(m_handle);
    cardRow->addLayout(who, 1);
    column->addWidget(card);

    // Balance.
    auto *balance = new QFrame(page);
    balance->setProperty("role", QStringLiteral("card"));
    auto *balanceRow = new QHBoxLayout(balance);
    balanceRow->setContentsMargins(14, 10, 10, 10);
    auto *balanceTexts = new QVBoxLayout;
    balanceTexts->addWidget(plainLabel(QStringLiteral("Available Balance"),
                                       {.font = TextRole::caption, .role = "muted", .wrap = false, .parent = balance}));
    auto *amountRow = new QHBoxLayout;
    amountRow->setSpacing(6);
    amountRow->addWidget(MaterialIcons::label(QStringLiteral("star"), 18, balance, QStringLiteral("warning")));
    m_balance = plainLabel(QString(), {.font = TextRole::figure, .role = "title", .wrap = false, .parent = balance});
    m_balance->setObjectName(QStringLiteral("SettingsBalance"));
    amountRow->addWidget(m_balance);
    amountRow->addStretch(1);
    balanceTexts->addLayout(amountRow);
    balanceRow->addLayout(balanceTexts, 1);
    m_balanceSpinner = new CircularProgressIndicator(balance);
    m_balanceSpinner->setFixedSize(20, 20);
    m_balanceSpinner->setStrokeWidth(2.5);
    m_balanceSpinner->setColorRole(ColorRole::accent);
    balanceRow->addWidget(m_balanceSpinner);
    m_refreshBalance = new QToolButton(balance);
    m_refreshBalance->setProperty("role", QStringLiteral("icon-button"));
    m_refreshBalance->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 20, ColorRole::text));
    m_refreshBalance->setToolTip(QStringLiteral("Refresh Balance"));
    m_refreshBalance->setAccessibleName(QStringLiteral("Refresh Balance"));
    connect(m_refreshBalance, &QToolButton::clicked, this,
            [this] { startDetached(_handleRefreshCredits(), "SettingsDialog", "Refreshing the credits"); });
    balanceRow->addWidget(m_refreshBalance);
    column->addWidget(balance);

    // Edit profile.
    column->addWidget(plainLabel(QStringLiteral("Edit Profile"),
                                 {.font = TextRole::sectionTitle, .role = "title", .wrap = false, .parent = page}));
    column->addWidget(plainLabel(QStringLiteral("Update how you appear to others across the Halvex community."),
                                 {.font = TextRole::caption, .role = "muted", .wrap = false, .parent = page}));

    _displayNameController = new QLineEdit(m_openedName, page);
    _displayNameController->setObjectName(QStringLiteral("SettingsDisplayName"));
    _displayNameController->setMaxLength(displayNameLimit);
    _displayNameController->setPlaceholderText(QStringLiteral("e.g. Halvex Creator"));
    _displayNameController->setAccessibleName(QStringLiteral("Display Name"));
    m_nameCounter = plainLabel(QString(), {.font = TextRole::note, .role = "muted", .wrap = false, .parent = page});
    column->addWidget(fieldBlock(QStringLiteral("Display Name"), _displayNameController,
                                 QStringLiteral("1–50 characters. Reserved system names are blocked."), m_nameCounter,
                                 page));

    _bioController = new QPlainTextEdit(page);
    _bioController->setObjectName(QStringLiteral("SettingsBio"));
    _bioController->setPlainText(m_openedBio.left(bioLimit));
    _bioController->setPlaceholderText(QStringLiteral("Tell the community about your work..."));
    _bioController->setAccessibleName(QStringLiteral("Bio"));
    // Tab moves to the next control instead of being typed into the bio.
    _bioController->setTabChangesFocus(true);
    // Room for two text lines plus a fixed 18 pixels: a line spacing of 16 gives 50.
    _bioController->setFixedHeight(_bioController->fontMetrics().lineSpacing() * 2 + 18);
    m_bioCounter = plainLabel(QString(), {.font = TextRole::note, .role = "muted", .wrap = false, .parent = page});
    column->addWidget(
        fieldBlock(QStringLiteral("Bio"), _bioController, QStringLiteral("Max 160 characters"), m_bioCounter, page));

    _avatarUrlController = new QLineEdit(m_openedAvatar, page);
    _avatarUrlController->setObjectName(QStringLiteral("SettingsAvatarUrl"));
    _avatarUrlController->setMaxLength(avatarLimit);
    _avatarUrlController->setPlaceholderText(QStringLiteral("https://example.com/avatar.png"));
    _avatarUrlController->setAccessibleName(QStringLiteral("Avatar Image URL"));
    m_avatarCounter = plainLabel(QString(), {.font = TextRole::note, .role = "muted", .wrap = false, .parent = page});
    column->addWidget(fieldBlock(QStringLiteral("Avatar Image URL"), _avatarUrlController,
                                 QStringLiteral("Direct HTTP or HTTPS link to your profile picture"), m_avatarCounter,
                                 page));

    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->addWidget(
        plainLabel(QStringLiteral("Public Creator Profile"), {.font = TextRole::label, .wrap = false, .parent = page}));
    switchTexts->addWidget(plainLabel(QStringLiteral("Allow other creators to see your public generations and bio"),
                                      {.font = TextRole::note, .role = "muted", .wrap = false, .parent = page}));
    switchRow->addLayout(switchTexts, 1);
    m_publicSwitch = new ToggleSwitch(page);
    m_publicSwitch->setObjectName(QStringLiteral("SettingsPublicSwitch"));
    m_publicSwitch->setAccessibleName(QStringLiteral("Public Creator Profile"));
    // The state is set before the connection is made, so filling the switch does not count as a
    // change by the user.
    m_publicSwitch->setChecked(_isPublicProfile);
    connect(m_publicSwitch, &ToggleSwitch::toggled, this, [this](bool on) { _isPublicProfile = on; });
    switchRow->addWidget(m_publicSwitch, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    m_errorBanner = banner(QStringLiteral("danger"), QStringLiteral("error_outline"), &m_errorLabel, page);
    m_errorLabel->setObjectName(QStringLiteral("SettingsErrorText"));
    column->addWidget(m_errorBanner);
    m_successBanner = banner(QStringLiteral("success"), QStringLiteral("check_circle"), &m_successLabel, page);
    m_successLabel->setObjectName(QStringLiteral("SettingsSuccessText"));
    column->addWidget(m_successBanner);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset"), page);
    m_reset->setProperty("role", QStringLiteral("plain"));
    m_reset->setAccessibleName(QStringLiteral("Reset"));
    connect(m_reset, &QPushButton::clicked, this, [this] { _handleResetProfile(); });
    buttons->addWidget(m_reset);
    m_save = new QPushButton(QStringLiteral("Save Changes"), page);
    m_save->setProperty("role", QStringLiteral("filled"));
    m_save->setAccessibleName(QStringLiteral("Save Changes"));
    // updateBusy() empties the label during a save; the minimum width keeps the button from
    // collapsing to the size of the spinner that takes the label's place.
    m_save->setMinimumWidth(120);
    auto *saveInner = new QHBoxLayout(m_save);
    saveInner->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new CircularProgressIndicator(m_save);
    m_saveSpinner->setFixedSize(16, 16);
    m_saveSpinner->setStrokeWidth(2);
    m_saveSpinner->setColorRole(ColorRole::onAccent);
    saveInner->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this,
            [this] { startDetached(_handleSaveProfile(), "SettingsDialog", "Saving the profile"); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    auto *quotaDivider = new QFrame(page);
    quotaDivider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(quotaDivider);
    column->addWidget(plainLabel(QStringLiteral("Cloud Storage Quota"),
                                 {.font = TextRole::sectionTitle, .role = "title", .wrap = false, .parent = page}));
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    stats->addWidget(_buildStatCard(QStringLiteral("Storage Used"), &m_storage, QStringLiteral("cloud")));
    QLabel *status = nullptr;
    stats->addWidget(_buildStatCard(QStringLiteral("Account Status"), &status, QStringLiteral("verified_user")));
    // The status is a fixed text. Its label is kept only in a local variable, since it is not
    // updated later.
    status->setText(QStringLiteral("Active"));
    column->addLayout(stats);
    column->addStretch(1);

    // One function updates all three counters, and each connection below holds its own copy of it.
    // It counts the raw text including outer spaces, while validateProfile() measures the trimmed
    // text, so a counter can stand higher than the length that is checked.
    const auto counters = [this] {
        m_nameCounter->setText(
            QStringLiteral("%1/%2").arg(_displayNameController->text().size()).arg(displayNameLimit));
        m_bioCounter->setText(QStringLiteral("%1/%2").arg(_bioController->toPlainText().size()).arg(bioLimit));
        m_avatarCounter->setText(QStringLiteral("%1/%2").arg(_avatarUrlController->text().size()).arg(avatarLimit));
    };
    connect(_displayNameController, &QLineEdit::textChanged, this, counters);
    // Typing an address also repaints the account card, so the avatar circle follows the text
    // before anything is saved.
    connect(_avatarUrlController, &QLineEdit::textChanged, this, [this, counters] {
        counters();
        refreshAccount();
    });
    connect(_bioController, &QPlainTextEdit::textChanged, this, [this, counters] {
        // Input is limited to 160 UTF-16 units.
        const QString text = _bioController->toPlainText();
        if (text.size() > bioLimit) {
            QTextCursor cursor = _bioController->textCursor();
            // The position is read first because setPlainText() puts the cursor at the start.
            const int at = cursor.position();
            // This emits textChanged again and so enters the handler a second time. That inner run
            // finds a text within the limit, only updates the counters and returns, which ends the
            // recursion after one step.
            _bioController->setPlainText(text.left(bioLimit));
            cursor = _bioController->textCursor();
            // The cursor stays where it was if that place still exists. After a paste that makes
            // 200 characters, a cursor at 180 moves to 160, while one at 50 stays at 50; a
            // position past the end would be refused by QTextCursor.
            cursor.setPosition(std::min(at, bioLimit));
            _bioController->setTextCursor(cursor);
        }
        counters();
    });
    // Fills the counters once, as no signal has fired for the initial texts.
    counters();
    return page;
}

QFrame *SettingsDialog::_buildStatCard(const QString &label, QLabel **value, const QString &icon)
{
    auto *card = new QFrame;
    card->setProperty("role", QStringLiteral("card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(MaterialIcons::label(icon, 20, card, QStringLiteral("danger")));
    *value = plainLabel(QString(), {.font = TextRole::sectionTitle, .role = "title", .wrap = false, .parent = card});
    column->addWidget(*value);
    column->addWidget(plainLabel(label, {.font = TextRole::note, .role = "muted", .wrap = false, .parent = card}));
    return card;
}

// Builds the paths page from constants and the engine's address, without reading the library or
// asking the engine. loadLocalValues() and checkEngine() fill in the real values later.
QWidget *SettingsDialog::_buildModelsTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 6, 10, 20);
    column->setSpacing(10);

    auto *modelHeader = new QHBoxLayout;
    modelHeader->addWidget(plainLabel(QStringLiteral("Base SDXL Checkpoint / Repo ID"),
                                      {.font = TextRole::label, .wrap = false, .parent = page}),
                           1);
    auto *reset = new QPushButton(QStringLiteral("Reset"), page);
    reset->setProperty("role", QStringLiteral("text-button"));
    reset->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 14, ColorRole::text));
    reset->setAccessibleName(QStringLiteral("Reset model path"));
    connect(reset, &QPushButton::clicked, this, [this] { _resetModelPath(); });
    modelHeader->addWidget(reset);
    column->addLayout(modelHeader);
    // The default also serves as a marker: loadLocalValues() puts the stored path in only while
    // the field still holds exactly this text.
    _modelPathController = new QLineEdit(defaultModelPath, page);
    _modelPathController->setObjectName(QStringLiteral("SettingsModelPath"));
    _modelPathController->setPlaceholderText(
        QStringLiteral("e.g. stabilityai/stable-diffusion-xl-base-1.0 or /path/to/sdxl.safetensors"));
    _modelPathController->setAccessibleName(QStringLiteral("Base SDXL Checkpoint / Repo ID"));
    column->addWidget(_modelPathController);

    column->addSpacing(6);
    column->addWidget(
        plainLabel(QStringLiteral("LoRA Models Directory"), {.font = TextRole::label, .wrap = false, .parent = page}));
    auto *dirRow = new QHBoxLayout;
    _loraDirController = new QLineEdit(defaultLoraDir, page);
    _loraDirController->setObjectName(QStringLiteral("SettingsLoraDir"));
    _loraDirController->setPlaceholderText(QStringLiteral("Directory where .safetensors LoRA files are stored"));
    _loraDirController->setAccessibleName(QStringLiteral("LoRA Models Directory"));
    dirRow->addWidget(_loraDirController, 1);
    m_browse = new QPushButton(QStringLiteral("Browse"), page);
    m_browse->setProperty("role", QStringLiteral("plain"));
    m_browse->setIcon(MaterialIcons::icon(QStringLiteral("folder_open"), 16, ColorRole::text));
    m_browse->setAccessibleName(QStringLiteral("Browse"));
    connect(m_browse, &QPushButton::clicked, this, [this] {
        BottomNotice::show(this, QStringLiteral("LoRA folder set to: ") + _loraDirController->text(),
                           ColorRole::workspaceNotice, 2000);
    });
    dirRow->addWidget(m_browse);
    column->addLayout(dirRow);

    auto *status = new QFrame(page);
    status->setObjectName(QStringLiteral("SettingsEngineStatus"));
    status->setProperty("role", QStringLiteral("framed"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(12, 10, 12, 10);
    m_engineIcon = MaterialIcons::label(QStringLiteral("hourglass_empty"), 20, status, QStringLiteral("muted"));
    statusRow->addWidget(m_engineIcon, 0, Qt::AlignTop);
    auto *statusTexts = new QVBoxLayout;
    m_engineDeviceLabel = plainLabel(QString(), {.font = TextRole::captionStrong, .wrap = false, .parent = status});
    m_engineDeviceLabel->setObjectName(QStringLiteral("SettingsEngineDevice"));
    m_engineStatusLabel = plainLabel(QString(),
                                     {.font = TextRole::caption, .role = "muted", .wrap = false, .parent = status});
    m_engineStatusLabel->setObjectName(QStringLiteral("SettingsEngineLine"));

    statusTexts->addWidget(m_engineDeviceLabel);
    statusTexts->addWidget(m_engineStatusLabel);
    statusRow->addLayout(statusTexts, 1);
    column->addSpacing(6);
    column->addWidget(status);

    column->addSpacing(6);
    auto *applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    // A single ampersand in a button text marks a keyboard shortcut and is not drawn, so it is
    // doubled for the label. The accessible name below is read as it stands and keeps the single
    // one.
    m_applyPaths = new QPushButton(QStringLiteral("Save & Apply Paths").replace(QLatin1Char('&'), QLatin1String("&&")),
                                   page);
    m_applyPaths->setProperty("role", QStringLiteral("filled"));
    m_applyPaths->setIcon(MaterialIcons::icon(QStringLiteral("sync"), 16, ColorRole::onAccent));
    m_applyPaths->setAccessibleName(QStringLiteral("Save & Apply Paths"));
    connect(m_applyPaths, &QPushButton::clicked, this,
            [this] { startDetached(applyPaths(), "SettingsDialog", "Applying the paths"); });
    applyRow->addWidget(m_applyPaths);
    column->addLayout(applyRow);
    column->addStretch(1);

    // The address is known without asking the engine, so the status line can show it at once.
    // m_engineChecked is still false here, which makes both texts say that the check is running.
    m_engineAddress = engineAddress(m_services.engineAddress());
    m_engineDeviceLabel->setText(engineDeviceText());
    m_engineStatusLabel->setText(engineStatusText());
    return page;
}

QWidget *SettingsDialog::_buildDefaultsTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 6, 10, 20);
    column->setSpacing(8);
    column->addWidget(plainLabel(QStringLiteral("Default Negative Prompt"),
                                 {.font = TextRole::label, .wrap = false, .parent = page}));
    _negativePromptController = new QPlainTextEdit(page);
    _negativePromptController->setObjectName(QStringLiteral("SettingsNegativePrompt"));
    // The default is both the content and the placeholder. If the user empties the field, the
    // default shows through as a hint, but the value to be stored is then the empty text.
    _negativePromptController->setPlainText(defaultNegativePrompt);
    _negativePromptController->setPlaceholderText(defaultNegativePrompt);
    _negativePromptController->setAccessibleName(QStringLiteral("Default Negative Prompt"));
    _negativePromptController->setTabChangesFocus(true);
    _negativePromptController->setFixedHeight(_negativePromptController->fontMetrics().lineSpacing() * 3 + 18);
    column->addWidget(_negativePromptController);
    column->addStretch(1);
    return page;
}

// Takes the first letter of up to two words and puts them in upper case. Empty parts are skipped
// when splitting, so double spaces do no harm and reading a word's first character is in range.
QString SettingsDialog::initialsFor(const std::optional<QString> &name)
{
    const QString source = name.value_or(QStringLiteral("HX")).trimmed();
    QString letters;
    int words = 0;
    for (const QString &word : source.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The count rises with each word, and the third one ends the loop: "neo dream creator"
        // gives "ND", and "neo" gives "N".
        if (words++ == 2)
            break;
        letters += word.at(0);
    }
    letters = letters.toUpper();
    // A name made only of spaces has no words and leaves no letters, so the fixed pair is used.
    return letters.isEmpty() ? QStringLiteral("HX") : letters;
}

// Reads the session's current profile afresh on each call and repaints the profile card, the
// balance and the storage figure. It leaves the edit fields alone, so it may run while the user is
// typing.
void SettingsDialog::refreshAccount()
{
    const std::optional<CloudUserProfile> profile = m_services.authService()->currentUser();
    m_name->setText(profile ? nameOf(profile) : QStringLiteral("Halvex Creator"));
    m_email->setText(profile ? profile->email : QStringLiteral("Logged in"));
    m_handle->setVisible(profile.has_value());
    m_handle->setText(profile ? QStringLiteral("@") + profile->username : QString());
    m_balance->setText(QStringLiteral("%1 Credits").arg(profile ? profile->credits : 0));
    // Without a profile the line shows 0.0 GB of 20 GB. Use is given with one decimal and the
    // quota with none, so 1.26 of 20 reads "1.3 GB / 20 GB".
    const double used = profile ? profile->storageUsedGB : 0;
    const double quota = profile ? profile->storageQuotaGB : 20;
    m_storage->setText(
        QStringLiteral("%1 GB / %2 GB").arg(QString::number(used, 'f', 1), QString::number(quota, 'f', 0)));

    // The address in the field comes before the stored one, which makes the circle a preview of an
    // unsaved change. With an emptied field the stored picture stays until the profile itself
    // changes.
    QString address = _avatarUrlController->text().trimmed();
    if (address.isEmpty() && profile && profile->avatarUrl && !profile->avatarUrl->isEmpty())
        address = *profile->avatarUrl;
    std::optional<QString> letterSource;
    if (profile)
        letterSource = nameOf(profile);
    m_avatar->setLetters(initialsFor(letterSource));
    // Only a text that begins with "http" is passed on. While the user has typed no more than
    // "ht", the address stays empty, and the letters set above are there in any case.
    m_avatar->setAddress(address.startsWith(QLatin1String("http")) ? address : QString());
}

// Shows what m_errorText and m_successText hold. An empty optional hides its banner, so callers
// set or reset these members and then call this.
void SettingsDialog::refreshBanners()
{
    m_errorLabel->setText(m_errorText.value_or(QString()));
    m_errorBanner->setVisible(m_errorText.has_value());
    m_successLabel->setText(m_successText.value_or(QString()));
    m_successBanner->setVisible(m_successText.has_value());
}

// Derives the buttons and spinners from m_saving and m_refreshingBalance. The two activities are
// independent: saving locks Save and Reset, while a balance refresh swaps its own button for a
// spinner. It has to be called after each change of either flag.
void SettingsDialog::updateBusy()
{
    m_save->setEnabled(!m_saving);
    m_reset->setEnabled(!m_saving);
    m_save->setText(m_saving ? QString() : QStringLiteral("Save Changes"));
    m_saveSpinner->setVisible(m_saving);
    m_refreshBalance->setEnabled(!m_refreshingBalance);
    m_refreshBalance->setVisible(!m_refreshingBalance);
    m_balanceSpinner->setVisible(m_refreshingBalance);
}

// Returns the message for the first rule that fails, in the order name, avatar, bio, and nothing
// when all hold. It trims its arguments itself, so callers may pass raw field texts. An empty bio
// and an empty avatar are allowed; an empty name is not.
std::optional<QString> SettingsDialog::validateProfile(const QString &displayName, const QString &bio,
                                                       const QString &avatarUrl)
{
    const QString name = displayName.trimmed();
    const QString about = bio.trimmed();
    const QString avatar = avatarUrl.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Display name must be at least 1 character");
    if (name.size() > displayNameLimit)
        return QStringLiteral("Display name cannot exceed 50 characters");
    // The list is in lower case and is compared with the whole name. "Admin" is therefore refused,
    // while "admin2" passes.
    if (reservedUsernames.contains(name.toLower()))
        return QStringLiteral("This display name is reserved. Please choose another.");
    if (!avatar.isEmpty() && avatar.size() > avatarLimit)
        return QStringLiteral("Avatar URL cannot exceed 1000 characters");
    if (!avatar.isEmpty()) {
        const QUrl url(avatar, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty())
            return QStringLiteral("Avatar URL must be a valid HTTP or HTTPS URL");
    }
    if (about.size() > bioLimit)
        return QStringLiteral("Bio cannot exceed 160 characters");
    return std::nullopt;
}

// Checks the fields and sends them, then reports through the two banners. The early exits come
// before m_saving is set, so they need no cleanup and leave the buttons usable.
QCoro::Task<void> SettingsDialog::_handleSaveProfile()
{
    if (m_saving)
        co_return;
    // The outcome of the previous attempt is cleared first, so an old success message cannot stand
    // beside a new error.
    m_errorText.reset();
    m_successText.reset();
    // The texts are copied before the wait; what the user types while the request runs is not part
    // of it.
    const QString name = _displayNameController->text().trimmed();
    const QString bio = _bioController->toPlainText().trimmed();
    const QString avatar = _avatarUrlController->text().trimmed();
    if (const auto failure = validateProfile(name, bio, avatar)) {
        m_errorText = failure;
        refreshBanners();
        co_return;
    }
    refreshBanners();
    QPointer<CloudApiService> service = m_services.cloudService();
    if (!service) {
        m_errorText = QStringLiteral("Failed to update profile. Please try again.");
        refreshBanners();
        co_return;
    }
    // The flag is set before the first suspension. A second call then returns at the check at the
    // top and does not send the profile twice.
    m_saving = true;
    updateBusy();
    QPointer<SettingsDialog> self(this);
    // An emptied bio or avatar is sent as an empty text, so the service clears it.
    const bool isPublic = _isPublicProfile;
    std::optional<QString> sentName = name;
    std::optional<QString> sentAvatar = avatar;
    std::optional<QString> sentBio = bio;
    try {
        auto call = service->updateProfile(isPublic, sentName, sentAvatar, sentBio);
        const bool saved = co_await call;
        // The dialog may have been destroyed during the request. This test has to come before
        // members are touched, and both handlers below repeat it because an exception skips this
        // line.
        if (!self)
            co_return;
        m_saving = false;
        if (saved) {
            m_successText = QStringLiteral("Profile updated successfully!");
            m_errorText.reset();
        } else {
            // The service can also disappear during the wait, so its pointer is tested again
            // before it is asked for a reason. If it gives none, the general message is used.
            const std::optional<QString> reason = service ? service->lastProfileError() : std::nullopt;
            m_errorText = reason.value_or(QStringLiteral("Failed to update profile. Please try again."));
            m_successText.reset();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_saving = false;
        m_errorText = QStringLiteral("Error saving profile: ") + QString::fromUtf8(e.what());
        m_successText.reset();
    } catch (...) {
        if (!self)
            co_return;
        m_saving = false;
        m_errorText = QStringLiteral("Error saving profile: unknown error");
        m_successText.reset();
    }
    // Reached with m_saving already cleared, after success as well as failure: the buttons are
    // released and the result is shown. The fields keep what was typed, so a failed save can be
    // tried again.
    updateBusy();
    refreshBanners();
}

// Goes back to the session's profile as it is now, not to the values from when the dialog was
// opened. Nothing is sent. Setting the texts fires their change handlers, which bring the counters
// and the avatar up to date.
void SettingsDialog::_handleResetProfile()
{
    const std::optional<CloudUserProfile> profile = m_services.authService()->currentUser();
    _displayNameController->setText(nameOf(profile));
    _bioController->setPlainText(profile ? profile->bio.value_or(QString()) : QString());
    _avatarUrlController->setText(profile ? profile->avatarUrl.value_or(QString()) : QString());
    _isPublicProfile = profile ? profile->isPublicProfile : true;
    m_publicSwitch->setChecked(_isPublicProfile);
    m_errorText.reset();
    m_successText.reset();
    refreshBanners();
}

QCoro::Task<void> SettingsDialog::_handleRefreshCredits()
{
    QPointer<AuthService> session = m_services.authService();
    // A refresh that is already running is not started twice, and without a session there is
    // nothing to ask.
    if (m_refreshingBalance || !session)
        co_return;
    m_refreshingBalance = true;
    updateBusy();
    QPointer<SettingsDialog> self(this);
    try {
        // The refreshed profile is not taken from the call's result; refreshAccount() below reads
        // it from the session.
        co_await session->refreshProfile();
    } catch (...) {
        // A failure is only logged. The code below still runs, so the spinner stops and the
        // balance last known to the session is shown.
        Diagnostics::log("SettingsDialog", QStringLiteral("The balance could not be refreshed."));
    }
    if (!self)
        co_return;
    m_refreshingBalance = false;
    updateBusy();
    refreshAccount();
}

// Changes the field only. The path is written to the library by applyPaths() alone, so closing the
// dialog without applying leaves the stored path as it was.
void SettingsDialog::_resetModelPath()
{
    _modelPathController->setText(defaultModelPath);
}

// Fetches the profile again, because the one shown at opening may be out of date. A failure is
// passed over in silence: the dialog then goes on with the values it opened with.
QCoro::Task<void> SettingsDialog::refreshAtOpening()
{
    QPointer<AuthService> session = m_services.authService();
    if (!session)
        co_return;
    QPointer<SettingsDialog> self(this);
    std::optional<CloudUserProfile> fresh;
    try {
        fresh = co_await session->refreshProfile();
    } catch (...) {
        co_return;
    }
    if (!self || !fresh)
        co_return;
    // A field the user has edited meanwhile keeps its text.
    if (_displayNameController->text() == m_openedName)
        _displayNameController->setText(fresh->displayName.value_or(fresh->username));
    if (_bioController->toPlainText() == m_openedBio)
        _bioController->setPlainText(fresh->bio.value_or(QString()));
    // If the address changes here, the field's handler calls refreshAccount() by itself. The call
    // at the end is still needed for the case where the text stays the same but the name or the
    // credits are new.
    if (_avatarUrlController->text() == m_openedAvatar)
        _avatarUrlController->setText(fresh->avatarUrl.value_or(QString()));
    _isPublicProfile = fresh->isPublicProfile;
    m_publicSwitch->setChecked(_isPublicProfile);
    refreshAccount();
}

// Reads the three settings in turn and puts them into the fields. A setting that is not stored
// leaves its default in place. If a read throws, the values read before it are still applied,
// because they are already in the local variables.
QCoro::Task<void> SettingsDialog::loadLocalValues()
{
    QPointer<DatabaseService> library = m_services.databaseService();
    QPointer<SettingsDialog> self(this);
    std::optional<QString> modelPath, loraDir, negative;
    try {
        if (library) {
            co_await library->init();
            // Each read suspends, and the library may be gone when it resumes, so the pointer is
            // tested before the next one.
            if (library)
                modelPath = co_await library->getSetting(modelPathSetting);
            if (library)
                loraDir = co_await library->getSetting(loraDirSetting);
            if (library)
                negative = co_await library->getSetting(negativePromptSetting);
        }
    } catch (const std::exception &e) {
        Diagnostics::log("SettingsDialog",
                         QStringLiteral("Could not read the settings: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
    }
    if (!self)
        co_return;
    // Values typed before the library answered win.
    if (modelPath && _modelPathController->text() == defaultModelPath)
        _modelPathController->setText(*modelPath);
    if (loraDir && _loraDirController->text() == defaultLoraDir)
        _loraDirController->setText(*loraDir);
    if (negative && _negativePromptController->toPlainText() == defaultNegativePrompt)
        _negativePromptController->setPlainText(*negative);
    // This text is the baseline for negativePromptChanged(). It is taken from the field and not
    // from the stored value, so that both sides of the later comparison have passed through the
    // same editor.
    m_loadedNegativePrompt = _negativePromptController->toPlainText();
    // Set even when reading failed or there was no library, since the baseline above is valid from
    // here on. The signal follows last, so its receivers see the finished state.
    m_localLoaded = true;
    emit localValuesRead();
}

// Asks the engine for its health and then for its active LoRAs, gathers the answers in local
// variables and writes them to the members in one go at the end. The labels therefore do not show
// a half-finished check.
QCoro::Task<void> SettingsDialog::checkEngine()
{
    QPointer<SettingsDialog> self(this);
    QPointer<ApiService> engine = m_engine;
    bool online = false;
    int loras = 0;
    try {
        online = co_await engine->checkHealth();
        // The second question is put only to an engine that answered the first. Both pointers are
        // tested because either object can go away during the wait.
        if (self && engine && online) {
            const auto active = co_await engine->getActiveLoras();
            loras = int(active.size());
        }
    } catch (...) {
        // An exception from either request counts as offline. If the LoRA request fails, loras is
        // still 0, as it is assigned only after that answer.
        online = false;
    }
    if (!self || !engine)
        co_return;
    m_engineOnline = online;
    // The device name is read only when the engine is online; otherwise the label falls back to
    // "unknown".
    m_engineDevice = online ? engine->deviceName() : std::nullopt;
    m_activeLoras = loras;
    m_engineAddress = engineAddress(m_services.engineAddress());
    // This has to be set before the two texts are built below, as both would otherwise still say
    // that the check is running.
    m_engineChecked = true;
    m_engineDeviceLabel->setText(engineDeviceText());
    m_engineStatusLabel->setText(engineStatusText());
    AppStyleSheet::setStyleProperty(m_engineIcon, "tone",
                                    online ? QStringLiteral("success") : QStringLiteral("danger"));
    m_engineIcon->setText(online ? QStringLiteral("check_circle") : QStringLiteral("error_outline"));
    emit engineStatusRead();
}

QString SettingsDialog::engineDeviceText() const
{
    if (!m_engineChecked)
        return QStringLiteral("Engine Device: checking…");
    return QStringLiteral("Engine Device: ") + m_engineDevice.value_or(QStringLiteral("unknown"));
}

QString SettingsDialog::engineStatusText() const
{
    if (!m_engineChecked)
        return QStringLiteral("Status: Checking (%1)").arg(m_engineAddress);
    if (!m_engineOnline)
        return QStringLiteral("Status: Offline (%1)").arg(m_engineAddress);
    return QStringLiteral("Status: Online (%1)  •  Active LoRAs: %2 loaded").arg(m_engineAddress).arg(m_activeLoras);
}

// Before the library has been read, the field is compared with the default it started from;
// afterwards with the text last loaded or stored. done() uses the answer to decide whether closing
// needs a write.
bool SettingsDialog::negativePromptChanged() const
{
    const QString negative = _negativePromptController->toPlainText();
    return m_localLoaded ? negative != m_loadedNegativePrompt : negative != defaultNegativePrompt;
}

// With paths set, both paths and the negative prompt are written, changed or not. Without it only
// a changed prompt is written, and if there is none the call succeeds without touching the
// library. The result is the reason for a failure, or nothing.
QCoro::Task<std::optional<QString>> SettingsDialog::storeLocalValues(bool paths)
{
    QList<QPair<QString, QString>> values;
    if (paths) {
        values.append({modelPathSetting, _modelPathController->text()});
        values.append({loraDirSetting, _loraDirController->text()});
    }
    // The prompt is copied before the wait, so the new baseline below is the text that was really
    // stored. Something typed during the write then still counts as a change.
    const QString negative = _negativePromptController->toPlainText();
    if (paths || negativePromptChanged())
        values.append({negativePromptSetting, negative});
    if (values.isEmpty())
        co_return std::nullopt;
    QPointer<SettingsDialog> self(this);
    const std::optional<QString> failure = co_await storeSettings(
        QPointer<DatabaseService>(m_services.databaseService()), values);
    // The baseline moves only after a successful write; after a failure the prompt remains marked
    // as changed and done() will try again.
    if (self && !failure)
        m_loadedNegativePrompt = negative;
    co_return failure;
}

// Passing no text clears and hides the banner, which is how a later success removes the message of
// an earlier failure.
void SettingsDialog::showStoreFailure(const std::optional<QString> &text)
{
    m_storeErrorLabel->setText(text.value_or(QString()));
    m_storeErrorBanner->setVisible(text.has_value());
}

// Stores paths and prompt and closes the dialog when that worked. While m_storing is set, a second
// click has no effect and done() ignores attempts to close, so the dialog cannot be dismissed in
// the middle of the write.
QCoro::Task<void> SettingsDialog::applyPaths()
{
    if (m_storing)
        co_return;
    QPointer<SettingsDialog> self(this);
    m_storing = true;
    m_applyPaths->setEnabled(false);
    const std::optional<QString> failure = co_await storeLocalValues(true);
    if (!self)
        co_return;
    // Must be cleared before accept() below: accept() ends in done(), which returns at once while
    // this flag is set, and the dialog would stay open.
    m_storing = false;
    m_applyPaths->setEnabled(true);
    if (failure) {
        // Nothing was saved: the dialog stays with the values as typed.
        showStoreFailure(QStringLiteral("Could not save the paths: ") + *failure);
        co_return;
    }
    showStoreFailure(std::nullopt);
    // The notice is shown on the parent because the dialog is closed by then. The pointer is taken
    // before accept(), so the dialog is not used again afterwards.
    QWidget *host = parentWidget();
    accept();
    if (host)
        BottomNotice::show(host, pathsSavedNotice, ColorRole::accountNoticeSuccess, 4000);
}

// Finishes a close that done() has put off. The result code is carried through the wait, so the
// caller of the dialog sees the same answer as if it had closed at once.
QCoro::Task<void> SettingsDialog::closeAfterStoring(int result)
{
    QPointer<SettingsDialog> self(this);
    // Further attempts to close during the write are ignored by done(), which keeps a second store
    // from being started.
    m_storing = true;
    // Copied before the wait, so that after a failure the text remembered for discarding is the
    // one whose write failed, even if the field has been edited since.
    const QString negative = _negativePromptController->toPlainText();
    const std::optional<QString> failure = co_await storeLocalValues(false);
    if (!self)
        co_return;
    m_storing = false;
    if (failure) {
        // Closing again with the same text discards it.
        m_discardNegativePrompt = negative;
        showStoreFailure(QStringLiteral("Could not save the default negative prompt: ") + *failure
                         + QStringLiteral(". Close again to discard it."));
        co_return;
    }
    showStoreFailure(std::nullopt);
    // The base class is called directly. The dialog's own done() would compare the prompt again
    // and could begin another round of storing.
    QDialog::done(result);
}

// accept(), reject(), Escape and the window's close button all arrive here, so this one override
// covers every one of these ways out. Paths that were typed but not applied are not stored on
// closing.
void SettingsDialog::done(int result)
{
    if (m_storing)
        return;
    // The defaults page keeps its value whichever way the dialog closes: the dialog closes
    // once it is stored, and stays open when it could not be.
    if (negativePromptChanged() && m_discardNegativePrompt != _negativePromptController->toPlainText()) {
        // The dialog stays open for now and closeAfterStoring() closes it later. If storing
        // "blurry" fails, a second close with "blurry" skips this branch and drops the text, while
        // a close after changing it to "blurry, text" tries to store again.
        startDetached(closeAfterStoring(result), "SettingsDialog", "Storing the settings");
        return;
    }
    QDialog::done(result);
}

// isHidden() tells whether the banner itself was hidden, not whether it is on screen. The text is
// therefore also returned while the dialog has not been shown.
QString SettingsDialog::storeErrorText() const
{
    return m_storeErrorBanner->isHidden() ? QString() : m_storeErrorLabel->text();
}
