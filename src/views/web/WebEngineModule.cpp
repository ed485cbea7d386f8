#include "views/web/WebEngineModule.h"

#include "views/web/WebEngineViews.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QtDebug>

QT_BEGIN_NAMESPACE
// What Qt::AA_ShareOpenGLContexts makes while the application object is built; the web engine
// reads it when its first page is made.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace kavoro {

namespace {

QString& modulePath() {
    static QString path;
    return path;
}

QOpenGLContext* shareContext = nullptr;

void deleteShareContext() {
    if (qt_gl_global_share_context() == shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

// The web engine draws through a context shared with the windows' own. Made now rather than at
// start-up: it loads the OpenGL driver (software rendering and its compiler on machines without
// a GPU), which costs most of a start that shows no web page.
void shareOpenGLContexts() {
    if (qt_gl_global_share_context())
        return;
    shareContext = new QOpenGLContext;
    shareContext->setFormat(QSurfaceFormat::defaultFormat());
    shareContext->create();
    qt_gl_set_global_share_context(shareContext);
    // Runs after the web engine's own clean-up, which was registered later.
    qAddPostRoutine(deleteShareContext);
}

} // namespace

void WebEngineModule::setPath(const QString& path) {
    modulePath() = path;
}

QString WebEngineModule::path() {
    if (modulePath().isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../PlugIns/libkavoro_webengine.so");
    return modulePath();
}

WebEngineViews* WebEngineModule::views() {
    static WebEngineViews* views = nullptr;
    static bool tried = false;
    if (tried)
        return views;
    tried = true;
    shareOpenGLContexts();
    QLibrary library(path());
    // The engine cannot be unloaded once it has run.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<WebEngineViewsEntry>(library.resolve(webEngineViewsEntryName));
    if (!entry) {
        qWarning().noquote() << "web pages cannot be shown:" << library.errorString();
        return nullptr;
    }
    views = entry();
    return views;
}

} // namespace kavoro
