#pragma once

namespace vell_audio {

// Which volume SetVolume/GetVolume address. Volumes are linear gains (1.0 unity,
// 0.0 silence); each output starts with both components at 1.0.
enum VolumeType {
    VolumeTypeCombined = 0,    // the product of the two components
    VolumeTypeComponent1 = 1,  // addressed when no type is given
    VolumeTypeComponent2 = 2,
};

}  // namespace vell_audio
