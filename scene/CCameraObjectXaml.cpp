// The camera's XAML: its PerspectiveCamera element and its per-frame animations.

#include "export/KTXAML3DExportData.h"
#include "scene/CCameraObject.h"

#include <cmath>
#include <vector>

namespace {

// A world-space snapshot of the camera. look is an offset from eye, not a point, and keeps its
// length: in path mode that is the distance to the pivot. Neither look nor up is normalized here.
struct CameraPose {
    CVector eye;
    CVector look;
    CVector up;
};

// Reads the transform as it stands now, so a caller that wants the pose at another time has to set
// that time first.
CameraPose PoseOf(const C3DObject& camera) {
    CameraPose pose;
    const CMatrix world = camera.GetWorldMatrix(true);
    pose.eye = camera.GetWorldOrigin();
    const bool pathMode = camera.GetTransform()->IsPathMode();
    // Outside path mode the target is one local -Z step away from the eye, so subtracting the eye
    // below leaves just the transformed -Z axis.
    const CVector target = pathMode ? camera.GetWorldPivot() : pose.eye + world.TransformVector(CVector(0.0, 0.0, -1.0));
    pose.look = target - pose.eye;
    pose.up = world.TransformVector(CVector(0.0, 1.0, 0.0));
    return pose;
}

} // namespace

void CCameraObject::PrepareXamlNames(KTXAML3DExportData& record, const char* path) {
    SetXamlIndex(record.m_counter);
    // The camera keeps the old counter value and uses up three numbers: with the counter at 5 it
    // takes index 5 and the base call below starts from 8.
    record.m_counter += 3;
    C3DObject::PrepareXamlNames(record, path);
}

void CCameraObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    using R = KTXAML3DExportData;
    CameraPose pose = PoseOf(*this);
    // In path mode this element gets a fixed +Y up vector instead of the one taken from the world
    // matrix.
    if (GetTransform()->IsPathMode())
        pose.up = CVector(0.0, 1.0, 0.0);
    record.Line(prefix,
                "\t\t<PerspectiveCamera x:Name=\"%s\" FarPlaneDistance=\"%g\" LookDirection=\"%g,%g,%g\" "
                "UpDirection=\"%g,%g,%g\" NearPlaneDistance=\"%g\" Position=\"%g,%g,%g\" FieldOfView=\"%g\" />",
                GetXamlName().GetString(), R::Finite(record.m_farDistance), R::Finite(pose.look.x),
                R::Finite(pose.look.y), R::Finite(pose.look.z), R::Finite(pose.up.x), R::Finite(pose.up.y),
                R::Finite(pose.up.z), R::Finite(record.m_nearDistance), R::Finite(pose.eye.x), R::Finite(pose.eye.y),
                R::Finite(pose.eye.z), R::Finite(GetViewAngle()));
}

// Samples the pose once per frame over the whole animation, then writes the samples as three
// key-frame blocks. Sampling moves the live scene through time, so the time is put back before
// anything is written.
void CCameraObject::WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char*) {
    using R = KTXAML3DExportData;
    bool animated = false;
    double E = 0.0;
    // A moving ancestor moves the camera too, so the whole parent chain is checked, and E becomes
    // the latest end time found in it.
    for (const C3DObject* o = this; o; o = o->GetParent()) {
        if (o->GetTransform()->HasAnimation())
            animated = true;
        E = std::max(E, o->GetTransform()->GetAnimationEndTime());
    }
    // An infinite E would keep the sampling loop from ending and has no valid conversion to size_t
    // for the reserve.
    if (!animated || !std::isfinite(E))
        return;
    C3DObject* scene = GetScene();
    // A camera with kUserCamera set is not given the time directly while it has a scene; without a
    // scene it is set in either case.
    const bool ownTime = (GetCameraFlags() & kUserCamera) == 0;
    const double remembered = GetTime();
    const auto setTime = [&](double t) {
        if (scene)
            scene->SetTime(t);
        if (ownTime || !scene)
            SetTime(t);
    };
    struct Sample {
        double frame;
        CameraPose pose;
    };
    std::vector<Sample> samples;
    // Room for the whole frames 0 to floor(E) plus one possible extra sample at E itself.
    samples.reserve(size_t(E) + 2);
    double t = 0.0;
    for (; t <= E; t += 1.0) {
        setTime(t);
        samples.push_back({t, PoseOf(*this)});
    }
    // t is now the first whole frame past E. With E = 10.4 it is 11, the gap is 0.6, and a closing
    // sample at 10.4 is added. With E = 10 the gap is 1 and frame 10 is already sampled.
    if (t - E < 0.99999) {
        setTime(E);
        samples.push_back({E, PoseOf(*this)});
    }
    setTime(remembered);
    for (Sample& s : samples)
        s.pose.up.Normalize();

    const KTString begin = R::TimeText(0.0);
    const double duration = record.Duration();
    const KTString durationText = R::TimeText(duration);
    const KTString name = GetXamlName();
    const KTString path = GetXamlPath();
    // One animated camera property. The key format must take a time string followed by three
    // doubles, because the loop below passes exactly those; value selects which pose vector
    // supplies them.
    struct Block {
        const char* element;
        const char* property;
        const char* key;
        CVector CameraPose::*value;
    };
    const Block blocks[] = {
        {"Vector3DAnimationUsingKeyFrames", "(PerspectiveCamera.LookDirection)",
         "\t\t\t<LinearVector3DKeyFrame KeyTime=\"%s\" Value=\"%.10g %.10g %.10g\" />", &CameraPose::look},
        {"Point3DAnimationUsingKeyFrames", "(PerspectiveCamera.Position)",
         "\t\t\t<LinearPoint3DKeyFrame KeyTime=\"%s\" Value=\"%g %g %g\" />", &CameraPose::eye},
        {"Vector3DAnimationUsingKeyFrames", "(PerspectiveCamera.UpDirection)",
         "\t\t\t<LinearVector3DKeyFrame KeyTime=\"%s\" Value=\"%.10g %.10g %.10g\" />", &CameraPose::up},
    };
    for (const Block& block : blocks) {
        record.Line(prefix,
                    "\t\t<%s%s BeginTime=\"%s\" Duration=\"%s\" Storyboard.TargetName=\"%s\" "
                    "Storyboard.TargetProperty=\"%s%s\">",
                    block.element, record.RepeatText(), begin.GetString(), durationText.GetString(), name.GetString(),
                    R::Escape(path.GetString()).c_str(), block.property);
        double last = 0.0;
        CVector lastValue;
        for (const Sample& s : samples) {
            lastValue = s.pose.*block.value;
            last = record.Seconds(s.frame);
            record.Line(prefix, block.key, R::TimeText(last).GetString(), R::Clean(lastValue.x), R::Clean(lastValue.y),
                        R::Clean(lastValue.z));
        }
        // When the last sample does not fall on the full duration, its value is repeated there.
        // Samples ending at 2 s in a 5 s duration get one more key at 5 s, which holds the pose.
        if (std::fabs(last - duration) > 0.00001)
            record.Line(prefix, block.key, durationText.GetString(), R::Clean(lastValue.x), R::Clean(lastValue.y),
                        R::Clean(lastValue.z));
        record.Line(prefix, "\t\t</%s>", block.element);
    }
}
