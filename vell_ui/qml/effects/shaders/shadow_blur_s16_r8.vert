#version 440
// One pass of a soft shadow's blur for samples 16, radius 8 (see the fragment
// shader): the texture positions of its nine fetches, along dirstep.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 tL3;
layout(location = 1) out vec2 tL2;
layout(location = 2) out vec2 tL1;
layout(location = 3) out vec2 tL0;
layout(location = 4) out vec2 tC;
layout(location = 5) out vec2 tR0;
layout(location = 6) out vec2 tR1;
layout(location = 7) out vec2 tR2;
layout(location = 8) out vec2 tR3;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float spread;
    vec2 dirstep;
    vec4 color;
    float thickness;
};
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    gl_Position = qt_Matrix * qt_Vertex;
    tL3 = qt_MultiTexCoord0 + dirstep * spread * 7.26332;
    tL2 = qt_MultiTexCoord0 + dirstep * spread * 5.31985;
    tL1 = qt_MultiTexCoord0 + dirstep * spread * 3.38223;
    tL0 = qt_MultiTexCoord0 + dirstep * spread * 1.44874;
    tC = qt_MultiTexCoord0;
    tR0 = qt_MultiTexCoord0 + dirstep * spread * -1.44874;
    tR1 = qt_MultiTexCoord0 + dirstep * spread * -3.38223;
    tR2 = qt_MultiTexCoord0 + dirstep * spread * -5.31985;
    tR3 = qt_MultiTexCoord0 + dirstep * spread * -7.26332;
}
