#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <deque>

#include <QCoro/QCoroTask>

// Keeps a model switch and the generation that needs it apart from another model's
// switch on the same engine address: requests for one model share the address, a
// request for another model waits until they are all done. Waiters enter in arrival
// order. One in the services record, since the engine address is process-wide.
class ModelSwitchQueue : public QObject
{
    Q_OBJECT
public:
    // Held while a request switches and generates; leaving it lets the next model in.
    class Lease
    {
    public:
        Lease() = default;
        Lease(ModelSwitchQueue *queue, QString address);
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();
        void release();

    private:
        QPointer<ModelSwitchQueue> m_queue;
        QString m_address;
    };

    // Waits until `model` may use `address`.
    QCoro::Task<Lease> acquire(QString address, QString model);

    // The model that holds the address now, if any (tests).
    QString holder(const QString &address) const;
    int holders(const QString &address) const;

private:
    struct Waiter
    {
        QString model;
        std::coroutine_handle<> handle;
    };
    struct Address
    {
        QString model;
        int holders = 0;
        std::deque<Waiter> waiting;
    };
    // Suspends the acquiring coroutine until admit() lets it in.
    struct Wait
    {
        ModelSwitchQueue *queue;
        QString address;
        QString model;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    // Lets waiters in, in arrival order, while they may share the address.
    void admit(const QString &address);
    void leave(const QString &address);

    QHash<QString, Address> m_addresses;
};
