// The transform's XAML output: its static Transform3DGroup and its key-frame animations.

#include "export/KTXAML3DExportData.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/KTKeyFrame.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Record = KTXAML3DExportData;

// Root of the property paths in placement mode. The same text ends xamlName there, while path mode
// uses a plain ".Transform" suffix for the name.
const char* const kTransformProperty = "(Model3DGroup.Transform)";

// Lets the per-axis loops share one body; an index other than 0 or 1 selects z, in step with
// AxisName.
double Axis(const CVector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

const char* AxisName(int axis) {
    return axis == 0 ? "X" : axis == 1 ? "Y" : "Z";
}

// One animation element around the keys that emit writes.
void WriteAnimation(Record& record, const char* prefix, const char* element, const char* targetName,
                    const KTString& property, const std::function<void()>& emit) {
    // Every element starts at zero and lasts the whole record, however short its own key list is.
    // That is why the emitters add a closing key at the record's duration.
    const KTString begin = Record::TimeText(0.0);
    const KTString duration = Record::TimeText(record.Duration());
    record.Line(prefix,
                "\t\t<%s%s BeginTime=\"%s\" Duration=\"%s\" Storyboard.TargetName=\"%s\" "
                "Storyboard.TargetProperty=\"%s\">",
                element, record.RepeatText(), begin.GetString(), duration.GetString(),
                Record::Escape(targetName).c_str(), Record::Escape(property.GetString()).c_str());
    // The keys must be written between the opening and closing tags, so the callback runs
    // synchronously here and may capture locals of the caller by reference.
    emit();
    record.Line(prefix, "\t\t</%s>", element);
}

// Takes seconds, not frames; callers convert with the record first.
void DoubleKey(Record& record, const char* prefix, double seconds, double value) {
    record.Line(prefix, "\t\t\t<LinearDoubleKeyFrame KeyTime=\"%s\" Value=\"%.10g\" />",
                Record::TimeText(seconds).GetString(), Record::Clean(value));
}

// The axis and angle of a rotation, in the form WriteXamlRotationKey takes.
CQuaternion AxisAngleOf(const CQuaternion& q) {
    double degrees = 0.0;
    CVector axis;
    q.GetAxisAngle(degrees, axis);
    // The result only carries four numbers, degrees in S and the axis in V. It is not a rotation,
    // so it must not go into Multiply or Dot.
    return CQuaternion(degrees, axis.x, axis.y, axis.z);
}

// The child index must match the order in which WriteXamlTransform writes the group. Placement
// mode has 0 position, 1 scale, 2 rotation, 3 path position; path mode has 0 rotation, 1
// translation. Reordering one side would aim animations at the wrong element.
KTString ChildProperty(bool pathMode, int child, const char* leaf) {
    KTString text;
    (void)pathMode;
    text.Format("%s.(Transform3DGroup.Children)[%d].%s", kTransformProperty, child, leaf);
    return text;
}

} // namespace

// Has to run before WriteXamlTransform, which builds the resource key from the xamlIndex taken
// here. The shared counter advances on each call, so transforms prepared with the same record get
// different numbers.
void CTransform::PrepareXamlName(KTXAML3DExportData& record, const char* objectPath) {
    xamlName.Format("%s.%s", objectPath ? objectPath : "", kTransformProperty);
    xamlIndex = record.m_counter++;
}

// Expects the result of AxisAngleOf, not a plain quaternion, and a time in seconds.
void CTransform::WriteXamlRotationKey(KTXAML3DExportData& record, const char* prefix,
                                      const CQuaternion& axisAngle, double seconds) {
    record.Line(prefix, "\t\t\t<LinearRotation3DKeyFrame KeyTime=\"%s\">", Record::TimeText(seconds).GetString());
    record.Line(prefix, "\t\t\t\t<LinearRotation3DKeyFrame.Value>");
    record.Line(prefix, "\t\t\t\t\t<AxisAngleRotation3D Angle=\"%.16g\" Axis=\"%.16g %.16g %.16g\"/>",
                Record::Clean(axisAngle.S), Record::Clean(axisAngle.V.x), Record::Clean(axisAngle.V.y),
                Record::Clean(axisAngle.V.z));
    record.Line(prefix, "\t\t\t\t</LinearRotation3DKeyFrame.Value>");
    record.Line(prefix, "\t\t\t</LinearRotation3DKeyFrame>");
}

// Writes the pose at time 0, whatever the current time is. Placement mode evaluates the key lists
// directly and leaves the transform's state alone; path mode has to move the transform to time 0
// and back, because its rotation comes out of the finished matrix.
void CTransform::WriteXamlTransform(KTXAML3DExportData& record, const char* prefix, const char* objectPath,
                                    const char* keyPrefix) {
    const bool pathMode = IsPathMode();
    if (pathMode)
        xamlName.Format("%s.Transform", objectPath ? objectPath : "");
    else
        xamlName.Format("%s.%s", objectPath ? objectPath : "", kTransformProperty);
    xamlKey = Record::MakeName(keyPrefix, "TR", uint32_t(xamlIndex));
    KTString keyAttribute;
    // Only document kind 0 gets the x:Key attribute; for other kinds the attribute text stays
    // empty, though xamlKey is still set.
    if (record.m_documentKind == 0)
        keyAttribute.Format(" x:Key=\"%s\" ", xamlKey.GetString());
    record.Line(prefix, "\t\t\t<Transform3DGroup%s>", keyAttribute.GetString());

    const auto translation = [&](const CVector& v) {
        record.Line(prefix, "\t\t\t\t<TranslateTransform3D OffsetX=\"%g\" OffsetY=\"%g\" OffsetZ=\"%g\"/>",
                    Record::Clean(v.x), Record::Clean(v.y), Record::Clean(v.z));
    };
    // The round flag picks Clean or Finite for the four numbers; placement mode passes true, path
    // mode false.
    const auto rotationElement = [&](double degrees, const CVector& axis, bool round) {
        const auto value = [&](double x) { return round ? Record::Clean(x) : Record::Finite(x); };
        record.Line(prefix, "\t\t\t\t<RotateTransform3D>");
        record.Line(prefix, "\t\t\t\t\t<RotateTransform3D.Rotation>");
        record.Line(prefix, "\t\t\t\t\t\t<AxisAngleRotation3D Angle=\"%.10g\" Axis=\"%.10g %.10g %.10g\"/>",
                    value(degrees), value(axis.x), value(axis.y), value(axis.z));
        record.Line(prefix, "\t\t\t\t\t</RotateTransform3D.Rotation>");
        record.Line(prefix, "\t\t\t\t</RotateTransform3D>");
    };

    // Children go out in the order the matrix applies them: position as pivot offset, scale,
    // rotation, then path position.
    if (!pathMode) {
        CVector p;
        positionKeys->Evaluate(0.0, p);
        translation(p);
        CVector s(1.0, 1.0, 1.0);
        scaleKeys->Evaluate(0.0, s);
        record.Line(prefix, "\t\t\t\t<ScaleTransform3D ScaleX=\"%g\" ScaleY=\"%g\" ScaleZ=\"%g\"/>",
                    Record::Clean(s.x), Record::Clean(s.y), Record::Clean(s.z));
        CQuaternion q;
        rotationKeys->Evaluate(0.0, q);
        CVector pathPoint;
        CQuaternion orientation;
        pathKeys->EvaluateWithOrientation(0.0, pathPoint, orientation);
        // When following the path, its orientation is multiplied in front of the key rotation, the
        // same order the placement matrix uses, so one rotation element covers both.
        if (pathKeys->IsFollowPath())
            q = CQuaternion::Multiply(orientation, q);
        double degrees = 0.0;
        CVector axis;
        q.GetAxisAngle(degrees, axis);
        rotationElement(degrees, axis, true);
        translation(pathPoint);
    } else {
        // SetTime notifies listeners of changed values and rewrites the matrices, so this must not
        // run while render workers read the transform. The earlier time is restored once the
        // matrix has been decomposed.
        const double previous = GetTime();
        SetTime(0.0);
        UpdateMatrix();
        CQuaternion r;
        CVector t, s, h;
        matrix.Decompose(r, t, s, h);
        SetTime(previous);
        double degrees = 0.0;
        CVector axis;
        r.GetAxisAngle(degrees, axis);
        rotationElement(degrees, axis, false);
        translation(t);
    }
    record.Line(prefix, "\t\t\t</Transform3DGroup>");
}

// Path mode samples the finished matrix frame by frame, since eye, target and roll together decide
// the rotation. Placement mode animates each child of the group from its own key list. The indices
// in the property paths rely on the group layout of WriteXamlTransform.
void CTransform::WriteXamlAnimations(KTXAML3DExportData& record, const char* prefix, const char* objectPath,
                                     const char* targetName) {
    if (!HasAnimation())
        return;
    // D is compared with converted key times below, so it is in seconds, whereas the list times
    // and the loop counters are in frames.
    const double D = record.Duration();
    const auto sec = [&](double frame) { return record.Seconds(frame); };

    if (IsPathMode()) {
        xamlName.Format("%s.Transform", objectPath ? objectPath : "");
        const double E = GetAnimationEndTime();
        const double previous = GetTime();
        struct Sample {
            double seconds;
            CQuaternion rotation;
            CVector translation;
            bool rotationOnly;
        };
        std::vector<Sample> samples;
        // Moves the transform to frame t and splits its matrix; scale and shear are dropped
        // because the path-mode group has no child for them.
        const auto decompose = [&](double t, CQuaternion& r, CVector& translationOut) {
            SetTime(t);
            CVector s, h;
            matrix.Decompose(r, translationOut, s, h);
        };
        // Steps through whole frames below E. The finite test keeps an endless animation from
        // looping forever; no samples are then taken.
        for (double S = 0.0; S < E && std::isfinite(E); S += 1.0) {
            CQuaternion r;
            CVector translationAt;
            decompose(S, r, translationAt);
            // A dot product at or below zero means the two rotations are at least 180 degrees
            // apart, where interpolation could turn the other way. At S = 8 such a jump adds a
            // sample at 7.5.
            if (S > 0.0 && CQuaternion::Dot(samples.back().rotation, r) <= 1e-10) {
                // Half a frame earlier, so the turn between the two samples keeps its direction.
                CQuaternion half;
                CVector unused;
                decompose(S - 0.5, half, unused);
                // Marked rotation only: its translation is an empty placeholder that the offset
                // loop below skips.
                samples.push_back({sec(S - 0.5), half, CVector(), true});
            }
            samples.push_back({sec(S), r, translationAt, false});
        }
        // All sampling is finished here, so the time goes back before the output is written from
        // the stored samples.
        SetTime(previous);
        WriteAnimation(record, prefix, "Rotation3DAnimationUsingKeyFrames", targetName,
                       ChildProperty(true, 0, "(RotateTransform3D.Rotation)"), [&] {
                           // The value -1 means no key was written, which also suppresses the
                           // closing key when there are no samples.
                           double last = -1.0;
                           CQuaternion lastRotation;
                           for (const Sample& sample : samples) {
                               WriteXamlRotationKey(record, prefix, AxisAngleOf(sample.rotation), sample.seconds);
                               last = sample.seconds;
                               lastRotation = sample.rotation;
                           }
                           // Holds the last rotation up to the end of the record, unless the last
                           // key already lies there within 0.00001.
                           if (last >= 0.0 && std::fabs(D - last) > 0.00001)
                               WriteXamlRotationKey(record, prefix, AxisAngleOf(lastRotation), D);
                       });
        for (int axis = 0; axis < 3; ++axis) {
            KTString leaf;
            leaf.Format("(TranslateTransform3D.Offset%s)", AxisName(axis));
            WriteAnimation(record, prefix, "DoubleAnimationUsingKeyFrames", targetName,
                           ChildProperty(true, 1, leaf.GetString()), [&] {
                               double last = -1.0, lastValue = 0.0;
                               for (const Sample& sample : samples) {
                                   // Skipping these entries keeps the zero translation of the
                                   // half-frame samples out of the offsets.
                                   if (sample.rotationOnly)
                                       continue;
                                   lastValue = Axis(sample.translation, axis);
                                   DoubleKey(record, prefix, sample.seconds, lastValue);
                                   last = sample.seconds;
                               }
                               if (last >= 0.0 && std::fabs(D - last) > 0.00001)
                                   DoubleKey(record, prefix, D, lastValue);
                           });
        }
        return;
    }

    xamlName.Format("%s.%s", objectPath ? objectPath : "", kTransformProperty);

    // Position (absolute) and scale, per key.
    const auto perKey = [&](CVectorKeyFrameList* list, int child, const char* leafFormat) {
        // A list that ends at time 0 does not move; the static group already holds its value.
        if (!(list->GetEndTime() > 1e-10))
            return;
        for (int axis = 0; axis < 3; ++axis) {
            KTString leaf;
            leaf.Format(leafFormat, AxisName(axis));
            WriteAnimation(record, prefix, "DoubleAnimationUsingKeyFrames", targetName,
                           ChildProperty(false, child, leaf.GetString()), [&] {
                               double te = 0.0, value = 0.0;
                               for (int k = 0; k < list->GetKeyCount(); ++k) {
                                   const KTKeyFrame* key = list->GetKey(k);
                                   CVector v;
                                   // Evaluates the list instead of reading the key, because later
                                   // position keys store offsets from the first one while the
                                   // output needs absolute values.
                                   list->Evaluate(key->GetStartTime(), v);
                                   value = Axis(v, axis);
                                   const double ts = sec(key->GetStartTime());
                                   te = sec(key->GetEndTime());
                                   DoubleKey(record, prefix, ts, value);
                                   // A key with a duration holds its value, so it becomes two
                                   // keys: one lasting from frame 10 to 20 with value 5 gives 5 at
                                   // both times, and the change to the next value starts at 20.
                                   if (std::fabs(te - ts) >= 0.00001)
                                       DoubleKey(record, prefix, te, value);
                               }
                               if (std::fabs(D - te) > 0.00001)
                                   DoubleKey(record, prefix, D, value);
                           });
        }
    };
    perKey(positionKeys, 0, "(TranslateTransform3D.Offset%s)");
    perKey(scaleKeys, 1, "(ScaleTransform3D.Scale%s)");

    // Rotation.
    const KTString rotationProperty = ChildProperty(false, 2, "(RotateTransform3D.Rotation)");
    // On a followed path the rotation also depends on the path's direction, which changes between
    // rotation keys. It is therefore sampled per frame over the longer of both lists; otherwise
    // the rotation keys alone are enough.
    if (pathKeys->IsFollowPath()) {
        const double R = std::max(pathKeys->GetEndTime(), rotationKeys->GetEndTime());
        if (R > 1e-10 && std::isfinite(R)) {
            // Same product as in the static group, so the animation at time 0 agrees with the pose
            // written there.
            const auto combined = [&](double t) {
                CQuaternion q;
                rotationKeys->Evaluate(t, q);
                CVector point;
                CQuaternion o;
                pathKeys->EvaluateWithOrientation(t, point, o);
                return CQuaternion::Multiply(o, q);
            };
            WriteAnimation(record, prefix, "Rotation3DAnimationUsingKeyFrames", targetName, rotationProperty, [&] {
                // A zero quaternion gives a dot product of 0 with any rotation, so the S > 0 test
                // below is what keeps the first pass from sampling at frame -0.5.
                CQuaternion previous(0.0, 0.0, 0.0, 0.0);
                double S = 0.0, lastTime = 0.0;
                for (; S <= R; S += 1.0) {
                    const CQuaternion h = combined(S);
                    if (S > 0.0 && CQuaternion::Dot(previous, h) <= 1e-10)
                        WriteXamlRotationKey(record, prefix, AxisAngleOf(combined(S - 0.5)), sec(S - 0.5));
                    WriteXamlRotationKey(record, prefix, AxisAngleOf(h), sec(S));
                    lastTime = sec(S);
                    previous = h;
                }
                if (S - R > 0.00001) {
                    previous = combined(R);
                    WriteXamlRotationKey(record, prefix, AxisAngleOf(previous), sec(R));
                    lastTime = sec(R);
                }
                if (std::fabs(D - lastTime) < 0.99999)
                    WriteXamlRotationKey(record, prefix, AxisAngleOf(previous), D);
            });
        }
    } else if (rotationKeys->GetEndTime() > 1e-10) {
        WriteAnimation(record, prefix, "Rotation3DAnimationUsingKeyFrames", targetName, rotationProperty, [&] {
            // P is the end of the previous key in frames, with -1 meaning there is none yet; te is
            // the end of the latest key in seconds.
            double P = -1.0, te = 0.0;
            CQuaternion previous;
            for (int k = 0; k < rotationKeys->GetKeyCount(); ++k) {
                const KTKeyFrame* key = rotationKeys->GetKey(k);
                CQuaternion q;
                rotationKeys->Evaluate(key->GetStartTime(), q);
                if (P >= 0.0 && CQuaternion::Dot(previous, q) <= 1e-10) {
                    // The extra key lies midway between the end of the previous key and the start
                    // of this one: an end at 10 and a start at 20 give 15. It splits a wide turn
                    // into two smaller ones with a fixed direction.
                    const double m = P + (key->GetStartTime() - P) * 0.5;
                    CQuaternion half;
                    rotationKeys->Evaluate(m, half);
                    WriteXamlRotationKey(record, prefix, AxisAngleOf(half), sec(m));
                }
                const double ts = sec(key->GetStartTime());
                te = sec(key->GetEndTime());
                WriteXamlRotationKey(record, prefix, AxisAngleOf(q), ts);
                // As with position and scale, a key with a duration is written at both ends so
                // that the rotation stays still in between.
                if (std::fabs(te - ts) >= 0.00001)
                    WriteXamlRotationKey(record, prefix, AxisAngleOf(q), te);
                P = key->GetEndTime();
                previous = q;
            }
            if (std::fabs(D - te) > 0.00001)
                WriteXamlRotationKey(record, prefix, AxisAngleOf(previous), D);
        });
    }

    // Path position, per frame.
    const double e = pathKeys->GetEndTime();
    // The path can curve between its keys, so linear output needs a sample per frame. An infinite
    // end time is left out, as the loop would not finish.
    if (e > 1e-10 && std::isfinite(e)) {
        for (int axis = 0; axis < 3; ++axis) {
            KTString leaf;
            leaf.Format("(TranslateTransform3D.Offset%s)", AxisName(axis));
            WriteAnimation(record, prefix, "DoubleAnimationUsingKeyFrames", targetName,
                           ChildProperty(false, 3, leaf.GetString()), [&] {
                               const auto valueAt = [&](double t) {
                                   CVector point;
                                   CQuaternion o;
                                   pathKeys->EvaluateWithOrientation(t, point, o);
                                   return Axis(point, axis);
                               };
                               double b = 0.0, last = 0.0, value = 0.0;
                               for (; b <= e; b += 1.0) {
                                   value = valueAt(b);
                                   DoubleKey(record, prefix, sec(b), value);
                                   last = sec(b);
                               }
                               // Adds the exact end when it falls between frames. With e = 2.5 the
                               // loop stops at b = 3, the difference is 0.5 and a key at 2.5
                               // follows; with e = 3 it stops at 4, the difference is 1 and frame
                               // 3 is not repeated.
                               if (b - e < 0.99999) {
                                   value = valueAt(e);
                                   DoubleKey(record, prefix, sec(e), value);
                                   last = sec(e);
                               }
                               // Holds the final offset to the end of the record when the path
                               // finishes at another time.
                               if (std::fabs(D - last) > 0.00001)
                                   DoubleKey(record, prefix, D, value);
                           });
        }
    }
}
