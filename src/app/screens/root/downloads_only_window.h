#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The window shown instead of the session gate when the studio is started for model
// downloads only: a top bar with fixed values above the downloads screen. It needs no
// session. Its background stays the same in both themes.
class DownloadsOnlyWindow : public QWidget
{
    Q_OBJECT
public:
    DownloadsOnlyWindow(bool isDark, std::function<void()> onToggleTheme, QWidget *parent = nullptr);

    bool isDark() const { return m_isDark; }
    // A rebuild with a new theme flag: the top bar is built anew with it.
    void setIsDark(bool isDark);

    QWidget *topBar() const { return m_topBar; }
    QWidget *downloadsScreen() const { return m_downloads; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the window builds its two children.
    QWidget *buildTopBar();
    QWidget *buildDownloadsScreen();

    bool m_isDark;
    std::function<void()> m_onToggleTheme;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_topBar;
    QPointer<QWidget> m_downloads;
};
