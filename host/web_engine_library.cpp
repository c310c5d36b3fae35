#include "host/web_engine_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGui/private/qopenglcontext_p.h>

#include <dlfcn.h>

#include <cstdio>

namespace vaultrix::host {
namespace {

MakeEngineView linked_maker = nullptr;

// The engine shares its textures with the window through Qt's global context, which Qt makes
// while the application object is built when told to (Qt::AA_ShareOpenGLContexts): that loads
// the GL driver before anything shows. Made here instead, once the window is on the screen,
// before the engine starts; it lives as long as the program.
void make_global_share_context() {
    if (QOpenGLContext::globalShareContext() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Without a context the engine draws in software, and says so.
    if (context->create()) {
        qt_gl_set_global_share_context(context);
    } else {
        delete context;
    }
}

MakeEngineView load_engine_library() {
    // The library's place relative to the program's folder, the same in the build tree as
    // installed.
    const QByteArray path
        = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/" VAULTRIX_WEB_ENGINE_LIBRARY));
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "vaultrix: the web panel stays empty: %s\n", dlerror());
        return nullptr;
    }
    auto* maker = reinterpret_cast<MakeEngineView>(dlsym(library, "vaultrix_make_engine_view"));
    if (maker == nullptr) {
        std::fprintf(
            stderr, "vaultrix: the web panel stays empty: %s has no vaultrix_make_engine_view\n", path.constData());
    }
    return maker;
}

} // namespace

MakeEngineView engine_view_maker() {
    static const MakeEngineView maker = [] {
        make_global_share_context();
        return linked_maker != nullptr ? linked_maker : load_engine_library();
    }();
    return maker;
}

void use_linked_engine_view(MakeEngineView maker) {
    linked_maker = maker;
}

} // namespace vaultrix::host
