#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class FakeVendorCloud;

// The signed-in user's side of the fake vendor: the profile ("/users/me"), the personal
// library that keeps what is saved ("/generations"), publishing with a moderation verdict
// and the media files under the web origin ("/media/<storageKey>").
//
// Moderation is scripted by the prompt: one containing "[review]" is held for review
// (202), one containing "[reject]" is refused (400); every other entry is approved, the
// answer for one containing "[moderating]" only after moderatingMs. A display name
// containing "[fail]" is not saved (500).
class FakeVendorLibrary : public QObject
{
    Q_OBJECT
public:
    explicit FakeVendorLibrary(FakeVendorCloud *cloud);

    void install();

    QJsonObject profile;
    // Entries, newest last; the media bytes by storage key.
    QList<QJsonObject> entries;
    QHash<QString, QByteArray> media;
    int pageLimitCap = 100;
    int moderatingMs = 20000;

    // A program that keeps the account elsewhere (the stand-ins) lays its fields over
    // the profile whenever it is read, and is told about credits a rental used.
    std::function<void(QJsonObject &profile)> profileOverlay;
    std::function<void(double credits)> onCreditsSpent;

    // The profile as "/users/me" answers it.
    QJsonObject currentProfile() const;
    double credits() const;
    void spendCredits(double amount);

private:
    double usedGB() const;
    int indexOf(const QString &id) const;

    FakeVendorCloud *m_cloud;
    int m_saved = 0;
};
