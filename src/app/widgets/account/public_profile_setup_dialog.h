// The dialog in which a user chooses how their creator profile appears in the community gallery.
#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/cloud_user_profile.h"
#include "widgets/account/modal_barrier_dialog.h"

class CircularProgressIndicator;
class ToggleSwitch;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Public display name, bio and visibility of the signed-in user's profile, saved with
// CloudApiService::updateProfile. Answers yes after a successful save or when the user
// publishes under the unchanged user name; a click outside answers nothing.
class PublicProfileSetupDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    static constexpr int maxNameLength = 50;
    static constexpr int maxBioLength = 160;

    // True after a save or "Publish as @…"; false when closed without an answer.
    static QCoro::Task<bool> show(QWidget *context, bool isDark, CloudUserProfile profile);
    using ModalBarrierDialog::show;

    PublicProfileSetupDialog(CloudUserProfile profile, bool isDark, QWidget *context = nullptr);

    const CloudUserProfile profile;
    const bool isDark;

    bool isSaving() const { return _isSaving; }
    bool isPublicProfile() const { return _isPublicProfile; }
    std::optional<QString> errorMessage() const { return _errorMessage; }

    QCoro::Task<void> _handleSave();

private:
    void refresh();
    void limitBio();

    QLineEdit *_displayNameController = nullptr;
    QPlainTextEdit *_bioController = nullptr;
    bool _isPublicProfile = true;
    bool _isSaving = false;
    std::optional<QString> _errorMessage;

    QLabel *m_error = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_visibilityIcon = nullptr;
    QLabel *m_visibilityText = nullptr;
    ToggleSwitch *m_switch = nullptr;
    QPushButton *m_publishAs = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
};
