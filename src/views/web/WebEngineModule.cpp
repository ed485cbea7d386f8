#include "views/web/WebEngineModule.h"

#include "views/web/WebEngineViews.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
bool loadTried = false;

void deleteShareContext() {
    if (qt_gl_global_share_context() == shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

// OpenGL that the processor emulates (no GPU: Xvfb, virtual machines, remote desktops).
bool isSoftwareRasteriser(QOpenGLContext& context) {
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name(renderer ? renderer : "");
    context.doneCurrent();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("Software Rasterizer");
}

// The web engine draws through a context shared with the windows' own. Made now rather than at
// start-up: it loads the OpenGL driver, which costs most of a start that shows no web page.
// Without a GPU the pages are composed without OpenGL: they draw in every start that way, and
// the emulated driver's buffers (some 45 MB) are not kept for the rest of the run.
void shareOpenGLContexts() {
    if (qt_gl_global_share_context())
        return;
    shareContext = new QOpenGLContext;
    shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // The engine reads the context even when it does not draw with it.
    if (shareContext->create() && isSoftwareRasteriser(*shareContext) &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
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
    if (loadTried)
        return views;
    loadTried = true;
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

bool WebEngineModule::hasLoaded() {
    return loadTried;
}

} // namespace kavoro
