// One frame of the editor, drawn on the GL thread from a copy of the
// editor's state (see framestate).

#include "plugin/editor.h"

using namespace juce::gl;

namespace
{
GLint uniform (juce::OpenGLShaderProgram& program, const char* name)
{
    // GL answers -1 for a name the linked program does not use, and the glUniform calls ignore -1,
    // so setting a uniform the shader leaves unused does nothing.
    return glGetUniformLocation (program.getProgramID(), name);
}

// The null pointer means offset 0 into the buffer bound to GL_ARRAY_BUFFER, so the quad's buffer
// must be bound before this runs. Each vertex is two tightly packed floats.
void bindquad (juce::OpenGLShaderProgram& program)
{
    const auto location = glGetAttribLocation (program.getProgramID(), "aPos");
    if (location < 0)
        return;
    glEnableVertexAttribArray ((GLuint) location);
    glVertexAttribPointer ((GLuint) location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
}
} // namespace

void TesselAudioProcessorEditor::drawframe (const framestate& state)
{
    const int n = state.n;
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    upload_quad();
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Background, stretched to the content height.
    if (baseshader != nullptr)
    {
        auto& s = *baseshader;
        s.use();
        glActiveTexture (GL_TEXTURE0);
        basetexture.bind();
        glUniform1i (uniform (s, "basetex"), 0);
        // The numerator is twice designheight (n): 4 gives 1068 / 534 = 2, and 8 gives 1692 / 534,
        // about 3.17.
        glUniform1f (uniform (s, "stretch"), (float) (156 * n + 444) / 534.0f);
        glUniform1f (uniform (s, "preset"), state.preset_fade_eased);
        glUniform4f (uniform (s, "grayscale"), state.band_audible_eased, 1.0f, 1.0f, 1.0f);
        glUniform4f (uniform (s, "selector"), state.selector_eased, 0.0f, 0.0f, 0.0f);
        bindquad (s);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
}
