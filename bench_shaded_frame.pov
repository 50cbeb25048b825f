#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 10 ambient_light rgb <1,1,1> }
camera { perspective location <0, 0, -13.8889> look_at <0, 0, 0> right x*640/480 angle 39.5978 }
background { rgb <0.1, 0.1, 0.2> }
light_source { <4, 6, -4> rgb 1 }
light_source { <-5, 4, -2> rgb 0.6 }
#declare F = finish { ambient 0.1 diffuse 0.6 phong 0.5 phong_size 40 }
plane { y, -1 pigment { rgb <0.6, 0.6, 0.5> } finish { F } }
sphere { <-1, 0, 0>, 1 pigment { rgb <0.1, 0.1, 0.1> } finish { F reflection 0.8 } }
sphere { <1.4, -0.4, -0.8>, 0.6 pigment { rgb <0.8, 0.3, 0.2> } finish { F } }
box { <1.2, -1, 0.8>, <2.2, 0, 1.8> pigment { rgb <0.2, 0.6, 0.3> } finish { F } }
cone { <-2.6, -1, -1>, 0.6, <-2.6, 0.4, -1>, 0 pigment { rgb <0.3, 0.3, 0.8> } finish { F } }
