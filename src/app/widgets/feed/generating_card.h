#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

#include "models/generation_item.h"
#include "services/workspace/generating_progress.h"

class QLabel;
class LoopingValue;

// The progress card a result bubble shows while its generation runs: a simulated
// progress driven by a 1 s clock from the record's creation time, and a pulsing status
// chip. The clock and the pulse run only while the card is shown; when it is shown
// again the clock takes up the real time since the generation started.
class GeneratingCard : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds clockInterval{1000};
        std::chrono::milliseconds pulseHalfPeriod{1400};
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    GeneratingCard(std::shared_ptr<GenerationItem> item, bool isDark, QWidget *parent = nullptr);
    ~GeneratingCard() override;

    // Shows another running generation in place (a card made ahead takes the record of
    // a new one): its model, and its progress from its creation time.
    void setItem(std::shared_ptr<GenerationItem> item);

    bool isDark() const { return m_isDark; }
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }
    GeneratingProgress progress() const;
    bool isClockRunning() const { return m_clockTimer.isActive(); }
    bool isPulseRunning() const;
    double pulseValue() const { return m_pulse; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void tick();

    std::shared_ptr<GenerationItem> m_item;
    bool m_isDark = false;
    QTimer m_clockTimer;
    Options m_options;
    LoopingValue *m_pulseController = nullptr;
    qint64 m_elapsedSeconds = 0;
    double m_pulse = 0.0;

    QWidget *m_statusChip = nullptr;
    QLabel *m_model = nullptr;
    QLabel *m_phaseIcon = nullptr;
    QLabel *m_phaseTitle = nullptr;
    QLabel *m_phaseDetail = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_estimate = nullptr;
    QLabel *m_info = nullptr;
};
