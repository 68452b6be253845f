#version 440
// One pass of a soft shadow's blur for samples 16, radius 8: the source's alpha
// under a Gaussian of deviation (radius + 1) / 3.3333 at 8 taps on each side,
// its weights normalised, each pair of neighbouring taps read by one linear
// fetch between them (positions from the vertex shader), in the shadow's
// colour. thickness < 1 thickens the shadow's edge.
layout(location = 0) in vec2 tL3;
layout(location = 1) in vec2 tL2;
layout(location = 2) in vec2 tL1;
layout(location = 3) in vec2 tL0;
layout(location = 4) in vec2 tC;
layout(location = 5) in vec2 tR0;
layout(location = 6) in vec2 tR1;
layout(location = 7) in vec2 tR2;
layout(location = 8) in vec2 tR3;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float spread;
    vec2 dirstep;
    vec4 color;
    float thickness;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    fragColor = mix(vec4(0), color, clamp((0.00697269 * texture(source, tL3).a
                                            + 0.0391698 * texture(source, tL2).a
                                            + 0.129213 * texture(source, tL1).a
                                            + 0.250652 * texture(source, tL0).a
                                            + 0.147984 * texture(source, tC).a
                                            + 0.250652 * texture(source, tR0).a
                                            + 0.129213 * texture(source, tR1).a
                                            + 0.0391698 * texture(source, tR2).a
                                            + 0.00697269 * texture(source, tR3).a) / thickness,
                                           0.0, 1.0)) * qt_Opacity;
}
