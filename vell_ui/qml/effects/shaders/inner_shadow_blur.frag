#version 440
// One pass of the inner shadow's blur: 32 taps along delta.xy, starting delta.z
// steps before the pixel, each weighted by its Gaussian factor (set by the item).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec3 delta;
    vec3 factor_0_2;
    vec3 factor_3_5;
    vec3 factor_6_8;
    vec3 factor_9_11;
    vec3 factor_12_14;
    vec3 factor_15_17;
    vec3 factor_18_20;
    vec3 factor_21_23;
    vec3 factor_24_26;
    vec3 factor_27_29;
    vec2 factor_30_31;
    float gaussianSum;
    float expandX;
    float expandY;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 shift = vec2(delta.x, delta.y);
    float index = delta.z;
    vec2 texCoord = qt_TexCoord0;
    texCoord.s = (texCoord.s - expandX) / (1.0 - 2.0 * expandX);
    texCoord.t = (texCoord.t - expandY) / (1.0 - 2.0 * expandY);
    texCoord += (shift * index);

    fragColor = vec4(0.0, 0.0, 0.0, 0.0);
    fragColor += texture(source, texCoord) * factor_0_2.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_0_2.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_0_2.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_3_5.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_3_5.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_3_5.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_6_8.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_6_8.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_6_8.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_9_11.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_9_11.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_9_11.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_12_14.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_12_14.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_12_14.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_15_17.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_15_17.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_15_17.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_18_20.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_18_20.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_18_20.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_21_23.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_21_23.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_21_23.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_24_26.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_24_26.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_24_26.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_27_29.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_27_29.y; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_27_29.z; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_30_31.x; texCoord += shift;
    fragColor += texture(source, texCoord) * factor_30_31.y; texCoord += shift;

    fragColor /= gaussianSum;
    fragColor *= qt_Opacity;
}
