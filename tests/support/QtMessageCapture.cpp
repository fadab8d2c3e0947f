#include "QtMessageCapture.h"

#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<QtMessageCapture*> active{nullptr};

} // namespace

QtMessageCapture::QtMessageCapture(QtMsgType type, const QRegExp& pattern)
    : type(type), pattern(pattern)
{
    QtMessageCapture* none = nullptr;
    if (!active.compare_exchange_strong(none, this))
        qFatal("one QtMessageCapture at a time");
    previous = qInstallMessageHandler(&QtMessageCapture::handle);
}

QtMessageCapture::~QtMessageCapture()
{
    qInstallMessageHandler(previous);
    active = nullptr;
}

int QtMessageCapture::count() const
{
    QMutexLocker lock(&mutex);
    return taken;
}

void QtMessageCapture::handle(QtMsgType type, const QMessageLogContext& context,
                              const QString& text)
{
    QtMessageCapture* capture = active;
    if (capture == nullptr)
        return;
    {
        QMutexLocker lock(&capture->mutex);
        if (type == capture->type && capture->pattern.exactMatch(text)) {
            ++capture->taken;
            return;
        }
    }
    if (capture->previous != nullptr)
        capture->previous(type, context, text);
}
