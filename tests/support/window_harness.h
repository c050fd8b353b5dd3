#pragma once

// What the window tests share: the main window made on recording fakes (started, or shown and
// active with the frames it draws counted), its start-up messages, the commands they drive it
// with, and the red quads model they open.
// Header only: it needs the Qt shell, which only the window tests link.

#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/spin_edit.h"
#include "tests/support/dds_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/scripted_keyboard.h"

#include <QAction>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The start-up messages, as the viewer words them.
inline const std::string kNoSettings = "Не найден файл настроек config.cfg";
inline const std::string kNoTextures =
    "Введите путь к текстурам игры Stalker в файл config.cfg";

// A model of meshes quads side by side on the ground plane, each 1.4 wide, each textured
// "quads\red" with the shader "models\model".
inline std::vector<std::uint8_t> quadsModel(int meshes) {
    OgfFileSpec file;
    for (int i = 0; i < meshes; ++i) {
        OgfMeshSpec mesh;
        mesh.Format = kOgfFormat64;
        mesh.TextureField = std::string("quads\\red") + '\0' + "models\\model" + '\0';
        const float x = -1.5f + 1.6f * static_cast<float>(i);
        mesh.Vertices = {
            {x, 0, -1, 0, 0}, {x + 1.4f, 0, -1, 1, 0}, {x + 1.4f, 0, 1, 1, 1}, {x, 0, 1, 0, 1}};
        mesh.Indices = {0, 1, 2, 0, 2, 3};
        file.Meshes.push_back(mesh);
    }
    return buildOgf(file);
}

// An 8 x 8 texture of one colour.
inline std::vector<std::uint8_t> solidDds(DdsColour colour) {
    DdsImage image;
    image.kind = DdsKind::Rgb24;
    image.width = image.height = 8;
    image.top = image.bottom = colour;
    return makeDds(image);
}

// Keys typed one by one into whatever has the focus in window.
inline void typeKeys(QWindow* window, const char* keys) {
    for (const char* key = keys; *key; ++key)
        QTest::keyClick(window, *key);
}

// The main window on recording fakes: the message boxes, the keyboard and the file dialog.
struct WindowHarness {
    RecordingMessageSink messages;
    ScriptedKeyboard keyboard;
    FakeFileDialog dialog;
    std::unique_ptr<TMainForm> form;
    int frames = 0; // drawn since start
    bool realMessageBoxes = false;
    // The window's own keyboard, fed by the key events, in place of the scripted one: a window
    // with it rests while nothing moves.
    bool qtKeyboard = false;

    WindowHarness() = default;
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;
    ~WindowHarness() { stop(); }

    // Destroys the window as it ends, once. A test whose folders the window uses calls it before
    // they go.
    void stop() {
        if (form)
            form->FormDestroy();
        form.reset();
    }

    // Makes the window on services with the fakes and runs its start-up, whichever way it ends;
    // nothing is shown. With realMessageBoxes the Qt message boxes themselves are used in place
    // of the recording sink.
    StartupResult create(AppServices services) {
        if (!realMessageBoxes)
            services.Messages = &messages;
        if (!qtKeyboard)
            services.Keyboard = &keyboard;
        services.Dialog = &dialog;
        form = std::make_unique<TMainForm>(services);
        return form->FormCreate();
    }

    // Makes the window on services with the fakes, runs its start-up (which must go on), counts
    // its frames, shows it, waits until it is exposed and active, then for drawnFrames frames.
    void start(AppServices services, int drawnFrames = 0) {
        EXPECT_TRUE(create(services).Run);
        // Counted, so that a check waits for the frame that shows a change however loaded the
        // machine is.
        if (form->FrameTimer) {
            std::function<void()> render = form->FrameTimer->OnRender;
            form->FrameTimer->OnRender = [this, render] {
                render();
                ++frames;
            };
        }
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        if (drawnFrames > 0) {
            EXPECT_TRUE(waitFrames(drawnFrames));
        }
    }

    // Runs the event loop until n more frames have been drawn.
    bool waitFrames(int n) {
        const int target = frames + n;
        return QTest::qWaitFor([&] { return frames >= target; }, 10000);
    }
    // File > Open, the dialog answering path.
    void open(const std::string& path) {
        dialog.setAnswer(path);
        form->OpenModel->trigger();
    }
    // The render panel as the screen shows it.
    QImage grab() const {
        return form->RenderPanel->screen()->grabWindow(form->RenderPanel->winId()).toImage();
    }
    // A key pressed while the field-of-view edit has the focus.
    void keyInFieldOfView(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->FOV_Value->setFocus();
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
    // A key pressed while no text field has the focus (a button of the side panel has it).
    void keyInWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->Button3->setFocus();
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
    // Keys typed into the field-of-view edit over its whole text.
    void typeInFieldOfView(const char* keys) {
        form->FOV_Value->setFocus();
        form->FOV_Value->selectAll();
        typeKeys(form->windowHandle(), keys);
    }
};
