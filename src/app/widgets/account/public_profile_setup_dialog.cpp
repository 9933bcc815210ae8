// The public creator profile setup: name, bio, visibility and the save.
#include "widgets/account/public_profile_setup_dialog.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Opens the profile form and suspends the caller until QDialog::finished arrives, then turns the
// result code into a bool. The constructor fills the widgets from the given profile, and edits
// flow through signal handlers into members that refresh() paints back onto the widgets. Saving
// runs in _handleSave(), which sets _isSaving before its first wait so that both buttons stay
// locked, and ends in accept() or in an error shown in the form. Both coroutines hold the dialog
// by QPointer, since it can be destroyed while they are suspended.
QCoro::Task<bool> PublicProfileSetupDialog::show(QWidget *context, bool isDark, CloudUserProfile profile)
{
    QPointer<PublicProfileSetupDialog> dialog = new PublicProfileSetupDialog(profile, isDark, context);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

// The parameter is moved into the member first, and _isPublicProfile then reads that member, not
// the moved-from parameter. This relies on profile being declared before _isPublicProfile in the
// class, because members are initialised in declaration order.
PublicProfileSetupDialog::PublicProfileSetupDialog(CloudUserProfile profile_, bool isDark_, QWidget *context)
    : ModalBarrierDialog(context, 480, true), profile(std::move(profile_)), isDark(isDark_),
      _isPublicProfile(profile.isPublicProfile)
{
    setObjectName(QStringLiteral("PublicProfileSetupDialog"));
    setWindowTitle(QStringLiteral("Set up your public creator profile"));
    card()->setProperty("dialog", "profile");
    QVBoxLayout *column = content();

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *tile = MaterialIcons::label(QStringLiteral("verified"), 24, nullptr, QStringLiteral("info"));
    tile->setObjectName(QStringLiteral("AccountTile"));
    tile->setProperty("tone", "info");
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("Set up your public creator profile"), "title");
    title->setFont(Typography::font(TextRole::dialogTitle));
    titles->addWidget(title);
    auto *subtitle = plainLabel(QStringLiteral("Choose how you appear to others on the Community Gallery"), "muted");
    subtitle->setFont(Typography::font(TextRole::secondary));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_error = plainLabel(QString(), "error-box");
    m_error->setObjectName(QStringLiteral("errorMessage"));
    column->addWidget(m_error);

    auto *nameLabel = plainLabel(QStringLiteral("Public Display Name"), "field-label");
    nameLabel->setFont(Typography::font(TextRole::fieldLabel));
    column->addWidget(nameLabel);
    // The user name stands in only when no display name is stored at all; a stored but empty one
    // leaves the field empty. The text is held to maxNameLength, so a name of 60 characters starts
    // out as its first 50.
    _displayNameController = new QLineEdit(profile.displayName.value_or(profile.username));
    _displayNameController->setObjectName(QStringLiteral("displayName"));
    _displayNameController->setProperty("role", "account-input");
    _displayNameController->setMaxLength(maxNameLength);
    _displayNameController->setText(profile.displayName.value_or(profile.username).left(maxNameLength));
    _displayNameController->setPlaceholderText(QStringLiteral("e.g. NeoCreator"));
    _displayNameController->setAccessibleName(QStringLiteral("Public Display Name"));
    _displayNameController->addAction(MaterialIcons::icon(QStringLiteral("person"), 18, ColorRole::muted),
                                      QLineEdit::LeadingPosition);
    nameLabel->setBuddy(_displayNameController);
    column->addWidget(_displayNameController);

    auto *bioLabel = plainLabel(QStringLiteral("Creator Bio (Optional)"), "field-label");
    bioLabel->setFont(Typography::font(TextRole::fieldLabel));
    column->addWidget(bioLabel);
    _bioController = new QPlainTextEdit;
    _bioController->setObjectName(QStringLiteral("bio"));
    _bioController->setProperty("role", "account-input");
    // The text is set before textChanged is connected below. A signal at this point would run
    // refresh(), which writes to m_counter while it is still null.
    _bioController->setPlainText(profile.bio.value_or(QString()).left(maxBioLength));
    _bioController->setPlaceholderText(QStringLiteral("Tell the community about your art or prompt style..."));
    _bioController->setAccessibleName(QStringLiteral("Creator Bio (Optional)"));
    _bioController->setTabChangesFocus(true);
    const int line = _bioController->fontMetrics().lineSpacing();
    // Two text lines plus a fixed 18 pixels: a line spacing of 16 gives a height of 50. Longer
    // bios scroll inside the box.
    _bioController->setFixedHeight(2 * line + 18);
    bioLabel->setBuddy(_bioController);
    column->addWidget(_bioController);
    m_counter = plainLabel(QString(), "muted");
    m_counter->setObjectName(QStringLiteral("bioCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setFont(Typography::font(TextRole::note));
    column->addWidget(m_counter);
    // limitBio() has to come first: refresh() counts what the editor holds, so the other order
    // would show 161/160 after one character too many.
    connect(_bioController, &QPlainTextEdit::textChanged, this, [this] {
        limitBio();
        refresh();
    });

    auto *visibility = new QFrame;
    visibility->setObjectName(QStringLiteral("visibilityBox"));
    visibility->setProperty("role", "framed");
    auto *row = new QHBoxLayout(visibility);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_visibilityIcon = MaterialIcons::label(QStringLiteral("public"), 22);
    row->addWidget(m_visibilityIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *visibilityTitle = plainLabel(QStringLiteral("Public Profile Visibility"), "title");
    visibilityTitle->setFont(Typography::font(TextRole::label));
    texts->addWidget(visibilityTitle);
    m_visibilityText = plainLabel(QString(), "muted");
    m_visibilityText->setObjectName(QStringLiteral("visibilityText"));
    m_visibilityText->setFont(Typography::font(TextRole::hint));
    texts->addWidget(m_visibilityText);
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch;
    m_switch->setObjectName(QStringLiteral("publicSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Public Profile Visibility"));
    // The switch gets its state before toggled is connected, since the handler calls refresh() and
    // the two buttons that needs are created further down.
    m_switch->setChecked(_isPublicProfile);
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        _isPublicProfile = on;
        refresh();
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addWidget(visibility);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_publishAs = new QPushButton(QStringLiteral("Publish as @") + profile.username + QStringLiteral(" for now"));
    m_publishAs->setObjectName(QStringLiteral("publishAs"));
    m_publishAs->setProperty("role", "text-button");
    m_publishAs->setAutoDefault(false);
    // No request is sent here: a name, bio or visibility changed in the form is dropped, and the
    // dialog closes with the same accepted result as after a save.
    connect(m_publishAs, &QPushButton::clicked, this, [this] {
        if (!_isSaving)
            accept();
    });
    buttons->addWidget(m_publishAs);
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save && Continue")); // "&&": a literal ampersand
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setProperty("role", "filled");
    m_save->setAccessibleName(QStringLiteral("Save & Continue"));
    m_save->setAutoDefault(false);
    // The width is taken while the label is still in place, because refresh() empties it during a
    // save and the button could otherwise shrink around the spinner.
    m_save->setMinimumWidth(m_save->sizeHint().width() + 8);
    m_spinner = new CircularProgressIndicator(m_save);
    m_spinner->setColorRole(ColorRole::onAccent);
    m_spinner->setStrokeWidth(2);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    auto *spinnerPlace = new QHBoxLayout(m_save);
    spinnerPlace->setContentsMargins(0, 0, 0, 0);
    spinnerPlace->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The coroutine runs detached, as a click handler cannot wait for it. The check keeps a second
    // click from sending another request while the first is open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!_isSaving)
            startDetached(_handleSave(), "PublicProfileSetupDialog", "Saving the profile");
    });
    buttons->addWidget(m_save);
    column->addSpacing(4);
    column->addLayout(buttons);
    refresh();
}

// Cuts the bio back to maxBioLength UTF-16 units. Signals are blocked during the replacement, or
// textChanged would call this method again from within itself. Replacing the text puts the cursor
// at the start, so it is moved to the end.
void PublicProfileSetupDialog::limitBio()
{
    const QString text = _bioController->toPlainText();
    if (text.size() <= maxBioLength)
        return;
    const QSignalBlocker block(_bioController);
    _bioController->setPlainText(text.left(maxBioLength));
    _bioController->moveCursor(QTextCursor::End);
}

// Paints the whole state each time, so a handler only has to change its member and call this. It
// touches widgets from all over the form and may run only once they exist.
void PublicProfileSetupDialog::refresh()
{
    m_error->setVisible(_errorMessage.has_value());
    m_error->setText(_errorMessage.value_or(QString()));
    m_counter->setText(QStringLiteral("%1/%2").arg(_bioController->toPlainText().size()).arg(maxBioLength));
    m_visibilityIcon->setText(_isPublicProfile ? QStringLiteral("public") : QStringLiteral("public_off"));
    AppStyleSheet::setStyleProperty(m_visibilityIcon, "tone",
                                    _isPublicProfile ? QStringLiteral("success") : QStringLiteral("warning"));
    m_visibilityText->setText(_isPublicProfile
                                  ? QStringLiteral("Your profile page will be accessible at /user/") + profile.username
                                  : QStringLiteral("Disabled: visitors will not be able to view your creator page"));
    m_publishAs->setEnabled(!_isSaving);
    m_save->setEnabled(!_isSaving);
    m_save->setText(_isSaving ? QString() : QStringLiteral("Save && Continue"));
    m_spinner->setVisible(_isSaving);
}

// Reads the fields before the first wait, so the request carries what they held at the click. A
// name made of spaces is empty after trimming and is refused without a request.
QCoro::Task<void> PublicProfileSetupDialog::_handleSave()
{
    const QString name = _displayNameController->text().trimmed();
    const QString bio = _bioController->toPlainText().trimmed();
    if (name.isEmpty()) {
        _errorMessage = QStringLiteral("Display name cannot be empty");
        refresh();
        co_return;
    }
    _isSaving = true;
    _errorMessage.reset();
    refresh();
    QPointer<PublicProfileSetupDialog> self(this);
    QPointer<CloudApiService> cloud = StudioServices::current().cloudService();
    std::optional<QString> error;
    bool saved = false;
    try {
        const std::optional<QString> displayName = name;
        // An empty bio is passed as a present, empty text and not as nullopt. The avatar argument
        // is nullopt because this form has no field for it.
        const std::optional<QString> bioText = bio;
        auto request = cloud->updateProfile(_isPublicProfile, displayName, std::nullopt, bioText);
        saved = co_await std::move(request);
    } catch (const std::exception &failure) {
        // The reason is kept in a local and not in _errorMessage: the dialog may be gone by now,
        // and its members must not be touched before the check below.
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    // _isSaving stays true on this path, so the buttons remain locked while the dialog closes.
    if (saved && !error) {
        accept();
        co_return;
    }
    // An exception brings its own text, while a plain false from the service has none and gets the
    // general message.
    _errorMessage = error ? QStringLiteral("Error saving profile: ") + *error
                          : QStringLiteral("Failed to update profile. Please try again.");
    _isSaving = false;
    refresh();
}
