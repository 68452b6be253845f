#version 440
// One pass of a soft shadow's blur for samples 32, radius 8: the source's alpha
// under a Gaussian of deviation (radius + 1) / 3.3333 at 16 taps on each side,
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
    result += 2.36963e-08 * texture(source, qt_TexCoord0 + pixelStep * (-16.0)).a;
    result += 1.98636e-07 * texture(source, qt_TexCoord0 + pixelStep * (-15.0)).a;
    result += 1.45166e-06 * texture(source, qt_TexCoord0 + pixelStep * (-14.0)).a;
    result += 9.24906e-06 * texture(source, qt_TexCoord0 + pixelStep * (-13.0)).a;
    result += 5.13757e-05 * texture(source, qt_TexCoord0 + pixelStep * (-12.0)).a;
    result += 0.000248797 * texture(source, qt_TexCoord0 + pixelStep * (-11.0)).a;
    result += 0.00105041 * texture(source, qt_TexCoord0 + pixelStep * (-10.0)).a;
    result += 0.00386635 * texture(source, qt_TexCoord0 + pixelStep * (-9.0)).a;
    result += 0.0124071 * texture(source, qt_TexCoord0 + pixelStep * (-8.0)).a;
    result += 0.0347109 * texture(source, qt_TexCoord0 + pixelStep * (-7.0)).a;
    result += 0.0846622 * texture(source, qt_TexCoord0 + pixelStep * (-6.0)).a;
    result += 0.180028 * texture(source, qt_TexCoord0 + pixelStep * (-5.0)).a;
    result += 0.333747 * texture(source, qt_TexCoord0 + pixelStep * (-4.0)).a;
    result += 0.539414 * texture(source, qt_TexCoord0 + pixelStep * (-3.0)).a;
    result += 0.760071 * texture(source, qt_TexCoord0 + pixelStep * (-2.0)).a;
    result += 0.933713 * texture(source, qt_TexCoord0 + pixelStep * (-1.0)).a;
    result += 1.0 * texture(source, qt_TexCoord0 + pixelStep * 0.0).a;
    result += 0.933713 * texture(source, qt_TexCoord0 + pixelStep * 1.0).a;
    result += 0.760071 * texture(source, qt_TexCoord0 + pixelStep * 2.0).a;
    result += 0.539414 * texture(source, qt_TexCoord0 + pixelStep * 3.0).a;
    result += 0.333747 * texture(source, qt_TexCoord0 + pixelStep * 4.0).a;
    result += 0.180028 * texture(source, qt_TexCoord0 + pixelStep * 5.0).a;
    result += 0.0846622 * texture(source, qt_TexCoord0 + pixelStep * 6.0).a;
    result += 0.0347109 * texture(source, qt_TexCoord0 + pixelStep * 7.0).a;
    result += 0.0124071 * texture(source, qt_TexCoord0 + pixelStep * 8.0).a;
    result += 0.00386635 * texture(source, qt_TexCoord0 + pixelStep * 9.0).a;
    result += 0.00105041 * texture(source, qt_TexCoord0 + pixelStep * 10.0).a;
    result += 0.000248797 * texture(source, qt_TexCoord0 + pixelStep * 11.0).a;
    result += 5.13757e-05 * texture(source, qt_TexCoord0 + pixelStep * 12.0).a;
    result += 9.24906e-06 * texture(source, qt_TexCoord0 + pixelStep * 13.0).a;
    result += 1.45166e-06 * texture(source, qt_TexCoord0 + pixelStep * 14.0).a;
    result += 1.98636e-07 * texture(source, qt_TexCoord0 + pixelStep * 15.0).a;
    result += 2.36963e-08 * texture(source, qt_TexCoord0 + pixelStep * 16.0).a;
    fragColor = mix(vec4(0), color, clamp(result / 6.76796 / thickness, 0.0, 1.0)) * qt_Opacity;
}
