/*
 * Builds everything a download view test needs in one object: a temporary home, a local HTTP
 * server in place of the vendor, a service pointed at both, and a visible parent window. Tests put
 * their views in the window, shape the disk through setFreeSpace and completeOnDisk, and pick up
 * dialogs with openDialog.
 */
#pragma once

// A studio home with the fake vendor's model files, a download service of its own (its
// free space as a scripted `df`), and a shown window to put download views in.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTask>

#include "fake_http_server.h"
#include "fake_model_files.h"
#include "services/model_download_service.h"
#include "temp_home.h"

struct DownloadViewFixture
{
    // Members are destroyed in reverse order, so the home and the server outlast everything
    // declared after them.
    TempHome home;
    FakeHttpServer vendor;
    std::unique_ptr<FakeModelFiles> files;
    std::unique_ptr<ModelDownloadService> service;
    std::unique_ptr<QWidget> window;

    DownloadViewFixture()
    {
        if (!vendor.start())
            qFatal("no port for the fake vendor");
        // The environment is prepared before the service is constructed, so the service cannot
        // read the earlier values.
        home.setEnv("VELMORA_VENDOR_ORIGIN", vendor.origin().toString().toUtf8());
        home.unsetEnv("TAVERIN_AUTH_TOKEN");
        files = std::make_unique<FakeModelFiles>(&vendor);
        service = std::make_unique<ModelDownloadService>();
        service->workspaceModelsDir = home.filePath("workspace/models");
        service->rootModelsDir = home.filePath("root/models");
        // Finishes at once whatever delay is asked for, so backing off costs the tests no time.
        service->backOff = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        setFreeSpace(qint64(100) * 1024 * 1024 * 1024);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }

    ~DownloadViewFixture()
    {
        // The window goes first, taking its child views with it while the service still exists.
        window.reset();
        service.reset();
        files.reset();
    }

    QString folder(const QString &id) const { return QDir(home.modelsDir()).filePath(id); }

    // Free bytes as `df -k` reports them (whole kibibytes); negative: df fails.
    void setFreeSpace(qint64 bytes)
    {
        if (bytes < 0) {
            // Nothing creates a file of this name here, so starting it fails.
            service->dfProgram = home.filePath("no-df-here");
            return;
        }
        const QString script = home.filePath("df");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the df script");
        // The fourth column, Available, carries the figure. Integer division drops a partial
        // kibibyte: 1535 bytes are reported as 1.
        file.write("#!/bin/sh\necho Filesystem 1K-blocks Used Available Use% Mounted on\necho /dev/test 1 1 "
                   + QByteArray::number(bytes / 1024) + " 1% /\n");
        // Closing flushes the script; Linux also refuses to execute a file still open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        service->dfProgram = script;
    }

    // A model folder holding a finished download.
    void completeOnDisk(const QString &id, qint64 size = 2 * 1024 * 1024)
    {
        QDir().mkpath(folder(id));
        QFile weights(folder(id) + "/weights.bin");
        weights.open(QIODevice::WriteOnly);
        // Sets the length without writing any content; the default is 2097152 bytes.
        weights.resize(size);
        QFile stamp(folder(id) + "/" + ModelDownloadService::completionStamp);
        stamp.open(QIODevice::WriteOnly);
        stamp.write("done");
    }

    // Waits up to five seconds while processing events, and returns null if no visible match
    // appears. The window's object tree keeps ownership, so callers must not delete the result.
    template<typename Dialog>
    Dialog *openDialog() const
    {
        Dialog *found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = window->findChild<Dialog *>();
            return found && found->isVisible();
        }, 5000);
        return found && found->isVisible() ? found : nullptr;
    }
};
