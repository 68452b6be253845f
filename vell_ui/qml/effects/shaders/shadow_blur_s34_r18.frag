#version 440
// One pass of a soft shadow's blur for samples 34, radius 18: the source's alpha
// under a Gaussian of deviation (radius + 1) / 3.3333 at 17 taps on each side,
// spread over the radius, in the shadow's colour. thickness < 1 thickens the
// shadow's edge.
layout(location = 0) in vec2 qt_TexCoord0;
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
    float result = 0.0;
    vec2 pixelStep = dirstep * spread;
    result += 0.0117086 * texture(source, qt_TexCoord0 + pixelStep * (-17.0)).a;
    result += 0.0194561 * texture(source, qt_TexCoord0 + pixelStep * (-16.0)).a;
    result += 0.0313502 * texture(source, qt_TexCoord0 + pixelStep * (-15.0)).a;
    result += 0.0489844 * texture(source, qt_TexCoord0 + pixelStep * (-14.0)).a;
    result += 0.074218 * texture(source, qt_TexCoord0 + pixelStep * (-13.0)).a;
    result += 0.109042 * texture(source, qt_TexCoord0 + pixelStep * (-12.0)).a;
    result += 0.15535 * texture(source, qt_TexCoord0 + pixelStep * (-11.0)).a;
    result += 0.214616 * texture(source, qt_TexCoord0 + pixelStep * (-10.0)).a;
    result += 0.287506 * texture(source, qt_TexCoord0 + pixelStep * (-9.0)).a;
    result += 0.373477 * texture(source, qt_TexCoord0 + pixelStep * (-8.0)).a;
    result += 0.470451 * texture(source, qt_TexCoord0 + pixelStep * (-7.0)).a;
    result += 0.574643 * texture(source, qt_TexCoord0 + pixelStep * (-6.0)).a;
    result += 0.680637 * texture(source, qt_TexCoord0 + pixelStep * (-5.0)).a;
    result += 0.781747 * texture(source, qt_TexCoord0 + pixelStep * (-4.0)).a;
    result += 0.870662 * texture(source, qt_TexCoord0 + pixelStep * (-3.0)).a;
    result += 0.9403 * texture(source, qt_TexCoord0 + pixelStep * (-2.0)).a;
    result += 0.984729 * texture(source, qt_TexCoord0 + pixelStep * (-1.0)).a;
    result += 1.0 * texture(source, qt_TexCoord0 + pixelStep * 0.0).a;
    result += 0.984729 * texture(source, qt_TexCoord0 + pixelStep * 1.0).a;
    result += 0.9403 * texture(source, qt_TexCoord0 + pixelStep * 2.0).a;
    result += 0.870662 * texture(source, qt_TexCoord0 + pixelStep * 3.0).a;
    result += 0.781747 * texture(source, qt_TexCoord0 + pixelStep * 4.0).a;
    result += 0.680637 * texture(source, qt_TexCoord0 + pixelStep * 5.0).a;
    result += 0.574643 * texture(source, qt_TexCoord0 + pixelStep * 6.0).a;
    result += 0.470451 * texture(source, qt_TexCoord0 + pixelStep * 7.0).a;
    result += 0.373477 * texture(source, qt_TexCoord0 + pixelStep * 8.0).a;
    result += 0.287506 * texture(source, qt_TexCoord0 + pixelStep * 9.0).a;
    result += 0.214616 * texture(source, qt_TexCoord0 + pixelStep * 10.0).a;
    result += 0.15535 * texture(source, qt_TexCoord0 + pixelStep * 11.0).a;
    result += 0.109042 * texture(source, qt_TexCoord0 + pixelStep * 12.0).a;
    result += 0.074218 * texture(source, qt_TexCoord0 + pixelStep * 13.0).a;
    result += 0.0489844 * texture(source, qt_TexCoord0 + pixelStep * 14.0).a;
    result += 0.0313502 * texture(source, qt_TexCoord0 + pixelStep * 15.0).a;
    result += 0.0194561 * texture(source, qt_TexCoord0 + pixelStep * 16.0).a;
    result += 0.0117086 * texture(source, qt_TexCoord0 + pixelStep * 17.0).a;
    fragColor = mix(vec4(0), color, clamp(result / 14.2578 / thickness, 0.0, 1.0)) * qt_Opacity;
}
