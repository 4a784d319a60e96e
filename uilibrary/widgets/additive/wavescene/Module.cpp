// The OpenGL module's entry point: the three-dimensional display loads this library the first time
// a view holding one is built and reaches its fixed-function drawing through the interface here.
#include "uilibrary/widgets/additive/WaveSceneModule.h"

// Must come before glext.h, which declares functions such as glUseProgram and glBindBuffer only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace Velmora::JuceVelmoraLib::WaveScene
{
namespace
{
void Material(GLenum name, float r, float g, float b, float a)
{
    const GLfloat values[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, name, values);
}

// Draws the surface between rows j and j + 1, both x and z running from 0 to 1 over the whole
// surface. The caller must keep n above 0 and j + 1 below kRowCount. With n = 50, strip 10 reaches
// from z = 0.2 to 0.22.
void Strip(const State& state, int j, int n)
{
    const Row& near = state.rows[static_cast<std::size_t>(j)];
    const Row& far = state.rows[static_cast<std::size_t>(j + 1)];
    const float zFar = static_cast<float>(j + 1) / static_cast<float>(n);
    const float zNear = static_cast<float>(j) / static_cast<float>(n);
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k < kValueCount; ++k)
    {
        const float x = static_cast<float>(k) / static_cast<float>(kValueCount - 1);
        // Far and near vertices alternate because a quad strip builds each quad from two
        // successive pairs; 24 columns give 23 quads.
        glVertex3f(x, far[static_cast<std::size_t>(k)], zFar);
        glVertex3f(x, near[static_cast<std::size_t>(k)], zNear);
    }
    glEnd();
}
} // namespace

namespace Fixed
{
// Limits clearing and drawing to the viewport: the displays of one root share its framebuffer.
void ScissorToViewport()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable(GL_SCISSOR_TEST);
}

void ClearRoot()
{
    // glClear obeys the scissor, so a box left enabled would keep part of the shared target
    // uncleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SetViewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
}

std::array<int, 4> GetViewport()
{
    GLint values[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, values);
    return {values[0], values[1], values[2], values[3]};
}

unsigned int BoundFramebuffer()
{
    // The query writes a signed integer, while framebuffer names are unsigned; 0 is the default
    // framebuffer.
    GLint id = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    return static_cast<unsigned int>(id);
}

void Begin()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    // Has to precede glClear, which ignores the viewport and would otherwise wipe the neighbouring
    // displays too.
    ScissorToViewport();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RestoreFixedFunction()
{
    // Program 0 hands vertices and fragments back to the fixed pipeline, without which the lights,
    // materials and matrices set here have no effect.
    glUseProgram(0);
    // While a buffer is bound, client array pointers are read as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i)
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    // Binding a texture and switching GL_TEXTURE_2D both act on the active unit, so unit 0 is
    // selected first.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
}

void Draw(const State& state)
{
    // Wide lines reach past the viewport; JUCE's 2D drawing of a background turned the scissor off.
    ScissorToViewport();
    const auto& c = state.camera;
    // The camera goes into the projection matrix and the modelview stays identity. No perspective
    // is multiplied in, so the projection is parallel and clips whatever falls outside -1 to 1
    // after the look-at.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluLookAt(c[0], c[1], c[2], c[3], c[4], c[5], 0.0, 1.0, 0.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // OpenGL transforms a light position by the modelview matrix current at this call. As that is
    // identity, the light stays at (1, 1, 1) in scene coordinates wherever the camera goes; w = 1
    // makes it a point light.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLineWidth(2.0f);
    Material(GL_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f);

    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(1.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 1.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 1.0);
    glEnd();
    glLineWidth(0.5f);
    glBegin(GL_LINES);
    // One tick per value column, at the same x as the surface's vertices and pointing away from it
    // towards negative z.
    for (int i = 0; i < kValueCount; ++i)
    {
        const double x = static_cast<double>(i) / (kValueCount - 1);
        glVertex3d(x, 0.0, 0.0);
        glVertex3d(x, 0.0, -0.02);
    }
    glEnd();

    // lastRow is an index, so n strips use rows 0 to n and it may be at most kRowCount - 1. The
    // default of -1 draws no strip, only axes and ticks.
    const int n = state.lastRow;
    for (int j = 0; j < n; ++j)
    {
        const float a = StripBrightness(j, state.playSlice, state.playFraction);
        Material(GL_DIFFUSE, 0.0f, a, 0.0f, 0.5f);
        Material(GL_AMBIENT, 0.0f, 0.0f, 0.9f, 1.0f);
        Material(GL_SPECULAR, 0.0f, 0.0f, 0.5f, 0.5f);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
        Strip(state, j, n);
    }
    // JUCE draws the components over the pass without expecting a scissor.
    glDisable(GL_SCISSOR_TEST);
}

// Sets neither camera, light nor scissor: the strips are drawn with whatever state and matrices
// are current.
void DrawPlainStrips(const State& state)
{
    const int n = state.lastRow;
    for (int j = 0; j < n; ++j)
    {
        Material(GL_DIFFUSE, 0.0f, 1.0f, 0.0f, 0.5f);
        Strip(state, j, n);
    }
}
} // namespace Fixed

namespace
{
// Holds no data of its own; its calls act on the OpenGL context current on the calling thread.
class Module final : public Gl::IModule
{
public:
    void ClearRoot() override { Fixed::ClearRoot(); }
    void SetViewport(int x, int y, int width, int height) override { Fixed::SetViewport(x, y, width, height); }
    std::array<int, 4> GetViewport() override { return Fixed::GetViewport(); }
    unsigned int BoundFramebuffer() override { return Fixed::BoundFramebuffer(); }
    void Begin() override { Fixed::Begin(); }
    void RestoreFixedFunction() override { Fixed::RestoreFixedFunction(); }
    void Draw(const State& state) override { Fixed::Draw(state); }
    void DrawPlainStrips(const State& state) override { Fixed::DrawPlainStrips(state); }
};
} // namespace
} // namespace Velmora::JuceVelmoraLib::WaveScene

// C linkage keeps the symbol equal to kEntryPoint for a lookup by name, and default visibility
// exports it even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) Velmora::JuceVelmoraLib::WaveScene::Gl::IModule*
NrvWaveSceneModule(int interfaceVersion)
{
    using namespace Velmora::JuceVelmoraLib::WaveScene;
    if (interfaceVersion != Gl::kInterfaceVersion)
        return nullptr;
    // Built on the first accepted call and shared by later ones. The module keeps ownership, and
    // the pointer is good only while the library stays loaded.
    static Module module;
    return &module;
}
