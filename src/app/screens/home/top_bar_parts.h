// The small views the top bar is made of: mode pills, the engine and cloud chips, the credits pill, the downloads button and the theme switch.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>

#include "models/engine_status.h"
#include "theme/color_roles.h"

class AnimatedValue;
class CircularProgressIndicator;
class ElidingLabel;
class EngineProcessManager;
class ModelDownloadService;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;

// A button whose content is a row of child widgets, styled by the style sheet through
// its object name and properties (background, border, radius).
class RowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RowButton(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
};

// One pill of the execution-mode switch: a glyph and a label, filled with the red
// gradient while selected.
class ModePill : public QAbstractButton
{
    Q_OBJECT
public:
    ModePill(const QString &icon, const QString &label, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString label() const { return text(); }
    void setLabel(const QString &label);
    // The fill's share, 0 (plain) to 1 (selected), moving over fillMs after a change.
    AnimatedValue *fill() const { return m_fill; }
    static constexpr int fillMs = 180;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
    AnimatedValue *m_fill;
};

// A small round indicator: a dot in a theme colour, or a turning ring.
class StatusIndicator : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { dot, ring };
    explicit StatusIndicator(QWidget *parent = nullptr);
    void set(Kind kind, ColorRole role);
    Kind kind() const { return m_kind; }
    ColorRole colorRole() const { return m_role; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind = Kind::dot;
    ColorRole m_role = ColorRole::danger;
    CircularProgressIndicator *m_ring = nullptr;
};

// The local engine's status chip. Online it is plain; offline it follows the engine
// manager's status and opens a menu: the failure (disabled), the log and a restart.
class EngineStatusChip : public QToolButton
{
    Q_OBJECT
public:
    EngineStatusChip(bool engineOnline, const QString &deviceName, EngineProcessManager *engine,
                     QWidget *parent = nullptr);
    // Takes the form of the new status in place (plain online, the menu offline).
    void setStatus(bool engineOnline, const QString &deviceName);

    // The text beside the indicator (the label with the key "engine_status_label" shows
    // it cut to 260 pixels with an ellipsis).
    QString text() const;
    StatusIndicator *indicator() const { return m_indicator; }
    // The menu while the engine is offline, else none.
    QMenu *statusMenu() const { return m_menu; }
    // The menu's visible entries in order, and the action of a value ("log", "restart").
    QList<QAction *> visibleEntries() const;
    QAction *action(const QString &value) const;
    QSize sizeHint() const override;
    // Narrower than the hint: the label elides when the bar is short of room.
    QSize minimumSizeHint() const override;

    static inline const QString noLogNotice = QStringLiteral(
        "No engine log yet: the engine has not been started on this computer.");

private:
    void applyForm();
    void rebuild();
    void openLog();
    void restart();

    bool m_online;
    QString m_deviceName;
    QPointer<EngineProcessManager> m_engine;
    StatusIndicator *m_indicator = nullptr;
    ElidingLabel *m_label = nullptr;
    QString m_text;
    QMenu *m_menu = nullptr;
    QAction *m_reason = nullptr; // the failure, shown only in the failed phase
};

// The cloud service's status: connected in cyan, offline with an amber icon.
class CloudStatusChip : public QWidget
{
    Q_OBJECT
public:
    explicit CloudStatusChip(bool cloudConnected, QWidget *parent = nullptr);
    QString text() const;
    void setConnected(bool cloudConnected);

private:
    QLabel *m_icon = nullptr;
    ElidingLabel *m_label = nullptr;
};

// The downloads button: teal with a turning ring and a dot while downloads run. It
// follows the download service's progress records, asking whether any download is
// active on each one, and changes only when that answer changes.
class DownloadsTopBarButton : public RowButton
{
    Q_OBJECT
public:
    DownloadsTopBarButton(ModelDownloadService *downloads, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    // How often the button changed its look since it was made (tests).
    int rebuildCount() const { return m_rebuilds; }

    static inline const QString activeTip = QStringLiteral("Downloads in progress — click to manage");
    static inline const QString idleTip = QStringLiteral("Downloads & model storage");

private:
    void apply();

    QPointer<ModelDownloadService> m_downloads;
    bool m_active = false;
    int m_rebuilds = 0;
    QLabel *m_icon = nullptr;
    CircularProgressIndicator *m_ring = nullptr;
    QWidget *m_dot = nullptr;
};

// The wide form of the theme switch: "☀ Light" and "🌙 Dark" side by side, the half
// of the theme in force filled; a press anywhere on it switches.
class ThemeSwitch : public QToolButton
{
    Q_OBJECT
public:
    ThemeSwitch(bool isDark, QWidget *parent = nullptr);
    void setDark(bool isDark);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static inline const QString lightLabel = QStringLiteral("☀ Light");
    static inline const QString darkLabel = QStringLiteral("🌙 Dark");

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isDark;
};
