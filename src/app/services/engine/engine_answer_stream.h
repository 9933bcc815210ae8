// Decodes the media text of an engine answer on worker threads while the answer arrives.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSharedPointer>

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "services/engine/engine_answer_reader.h"

// Follows one answer as its bytes arrive in one growing buffer. It finds where the text
// value of the media key begins (and where its Base64 begins, after any data-URL prefix)
// and hands each further stretch of whole groups of four to a worker thread, which
// decodes it into its own part of the result. Whatever this guesses is checked against
// the whole answer by EngineAnswerReader::read, so an answer it misreads only loses the
// head start. Lives on the event loop; its workers hold what they read and write, so it
// may be dropped while they run.
class EngineAnswerStream
{
public:
    // Answers up to `smallest` bytes are left alone; the text is handed on in stretches
    // of `stretch` characters (a multiple of four), the last one maybe shorter.
    explicit EngineAnswerStream(QByteArray mediaKey, qint64 smallest = 1024 * 1024, qsizetype stretch = 256 * 1024);

    // The first `written` of the `length` bytes of the answer have arrived in `buffer`;
    // the same buffer each time, with `written` growing.
    void arrived(const QSharedPointer<char> &buffer, qint64 written, qint64 length);

    // Hands on what is left of the arrived bytes, waits for the workers and gives what
    // they decoded. Call once, after the last arrival.
    QCoro::Task<StreamedMedia> finish();

private:
    enum class State { locating, decoding, stopped };
    struct Piece
    {
        qsizetype chars = 0;
        QFuture<bool> decoded;
    };

    void locate(qint64 written);
    void handOn(qint64 written, qsizetype least);

    QByteArray m_key;
    qint64 m_smallest;
    qsizetype m_stretch;
    State m_state = State::locating;
    QSharedPointer<char> m_buffer;
    qint64 m_length = 0;
    qint64 m_written = 0;
    qsizetype m_textBegin = 0;
    qsizetype m_handedOn = 0; // characters from m_textBegin given to workers
    std::shared_ptr<QByteArray> m_bytes;
    char *m_out = nullptr; // m_bytes' data, written only by the workers
    std::vector<Piece> m_pieces;
};
