#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

#include "services/studio_services.h"

class ApiService;
class AvatarCircle;
class CircularProgressIndicator;
class ToggleSwitch;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QFrame;
struct CloudUserProfile;

// The studio's settings window on three pages: "Account" (profile card, balance, public
// profile editing, storage quota), "Models & Paths" (model checkpoint and adapter folder,
// kept in the library's settings, with the engine's live status) and "Inference
// Defaults" (the default negative prompt, kept the same way). Opened with open().
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString defaultModelPath = QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0");
    static inline const QString defaultLoraDir = QStringLiteral("/home/user/ai_models/loras");
    static inline const QString defaultNegativePrompt = QStringLiteral("low quality, blurry, distorted, bad anatomy");
    // Library settings that keep the local values.
    static inline const QString modelPathSetting = QStringLiteral("settings_model_path");
    static inline const QString loraDirSetting = QStringLiteral("settings_lora_directory");
    // What "Save & Apply Paths" did: the paths are kept in the studio's settings; the engine
    // is not told of them.
    static inline const QString pathsSavedNotice = QStringLiteral("Model paths saved in the studio's settings.");
    static inline const QString negativePromptSetting = QStringLiteral("settings_default_negative_prompt");
    static const QStringList reservedUsernames;

    // 0 "Account", 1 "Models & Paths", any other "Inference Defaults".
    explicit SettingsDialog(int initialTab, QWidget *parent = nullptr,
                            StudioServices services = StudioServices::current());
    ~SettingsDialog() override;

    // The first failing check of a save, with the texts as typed; none when they pass.
    static std::optional<QString> validateProfile(const QString &displayName, const QString &bio,
                                                  const QString &avatarUrl);
    // The avatar's letters for a name ("HX" when none).
    static QString initialsFor(const std::optional<QString> &name);

    int selectedTab() const { return _selectedTab; }
    void selectTab(int index);
    QString pageTitle() const;
    bool isSaving() const { return m_saving; }
    bool isRefreshingBalance() const { return m_refreshingBalance; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<QString> successText() const { return m_successText; }
    bool isPublicProfile() const { return _isPublicProfile; }
    QString engineDeviceText() const;
    QString engineStatusText() const;

    QLineEdit *_modelPathController = nullptr;
    QLineEdit *_loraDirController = nullptr;
    QPlainTextEdit *_negativePromptController = nullptr;
    QLineEdit *_displayNameController = nullptr;
    QPlainTextEdit *_bioController = nullptr;
    QLineEdit *_avatarUrlController = nullptr;
    ToggleSwitch *publicSwitch() const { return m_publicSwitch; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    QToolButton *refreshBalanceButton() const { return m_refreshBalance; }
    QPushButton *applyPathsButton() const { return m_applyPaths; }
    // The reason a store failed, while the dialog shows it; else empty.
    QString storeErrorText() const;
    QPushButton *browseButton() const { return m_browse; }
    AvatarCircle *avatar() const { return m_avatar; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *balanceLabel() const { return m_balance; }
    QLabel *storageLabel() const { return m_storage; }

    QCoro::Task<void> _handleSaveProfile();
    void _handleResetProfile();
    QCoro::Task<void> _handleRefreshCredits();
    void _resetModelPath();

    // The settings and engine reads started at opening have ended.
    bool localValuesLoaded() const { return m_localLoaded; }
    bool engineChecked() const { return m_engineChecked; }

signals:
    void localValuesRead();
    void engineStatusRead();

protected:
    void done(int result) override;

private:
    QPushButton *_buildTabButton(int index, const QString &icon, const QString &label);
    QWidget *_buildAccountTab();
    QWidget *_buildModelsTab();
    QWidget *_buildDefaultsTab();
    QFrame *_buildStatCard(const QString &label, QLabel **value, const QString &icon);
    void refreshAccount();
    void refreshBanners();
    void updateBusy();
    QCoro::Task<void> refreshAtOpening();
    QCoro::Task<void> loadLocalValues();
    QCoro::Task<void> checkEngine();
    // Stores the paths (when asked) and a changed negative prompt: the reason when it could not.
    QCoro::Task<std::optional<QString>> storeLocalValues(bool paths);
    bool negativePromptChanged() const;
    QCoro::Task<void> applyPaths();
    QCoro::Task<void> closeAfterStoring(int result);
    void showStoreFailure(const std::optional<QString> &text);

    StudioServices m_services;
    int _selectedTab = 0;
    bool _isPublicProfile = true;
    bool m_saving = false;
    bool m_refreshingBalance = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_successText;
    QString m_openedName;
    QString m_openedBio;
    QString m_openedAvatar;
    QString m_loadedNegativePrompt;
    bool m_localLoaded = false;
    bool m_engineChecked = false;
    bool m_engineOnline = false;
    QString m_engineAddress;
    std::optional<QString> m_engineDevice;
    int m_activeLoras = 0;

    QList<QPushButton *> m_tabs;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_title = nullptr;
    AvatarCircle *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_handle = nullptr;
    QLabel *m_balance = nullptr;
    QToolButton *m_refreshBalance = nullptr;
    CircularProgressIndicator *m_balanceSpinner = nullptr;
    ToggleSwitch *m_publicSwitch = nullptr;
    QFrame *m_errorBanner = nullptr;
    QLabel *m_errorLabel = nullptr;
    QFrame *m_successBanner = nullptr;
    QLabel *m_successLabel = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgressIndicator *m_saveSpinner = nullptr;
    QLabel *m_storage = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_bioCounter = nullptr;
    QLabel *m_avatarCounter = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_applyPaths = nullptr;
    QFrame *m_storeErrorBanner = nullptr;
    QLabel *m_storeErrorLabel = nullptr;
    bool m_storing = false;
    std::optional<QString> m_discardNegativePrompt;
    QLabel *m_engineDeviceLabel = nullptr;
    QLabel *m_engineStatusLabel = nullptr;
    QLabel *m_engineIcon = nullptr;
    ApiService *m_engine = nullptr;
};
