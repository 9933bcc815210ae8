#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class ThemeTransition;
class WindowPageStack;

enum class ThemeMode { dark, light };

// The root view: owns the theme mode (dark at every launch, never stored) and shows
// either the downloads-only window or the session gate.
class VelmoraApp : public QWidget
{
    Q_OBJECT
public:
    static inline const QString applicationTitle = QStringLiteral("Halvex AI — Creative Studio");

    explicit VelmoraApp(QWidget *parent = nullptr);
    ~VelmoraApp() override;

    ThemeMode themeMode() const { return _themeMode; }
    void _toggleTheme();

    // The downloads-only window or the AuthGate.
    QWidget *home() const { return m_home; }
    bool showsDownloadsOnly() const { return m_downloadsOnly; }

    // "DIRECT_SCREEN" opens the downloads-only window when it is exactly "downloads".
    static bool isDownloadsOnly(const QByteArray &directScreen);

    ThemeTransition *themeTransition() const { return m_transition; }

private:
    void build();

    ThemeMode _themeMode = ThemeMode::dark;
    ThemeTransition *m_transition = nullptr;
    QPointer<QWidget> m_home;
    WindowPageStack *m_pages = nullptr;
    bool m_downloadsOnly = false;
};
