// Object motion: once a frame every object turns by its deltas.
#include "engine/motion.h"

#include "engine/math.h"

void UpdateWorld(WORLD *world) {
    for (OBJECT *object = world->objects; object; object = object->next)
        UpdateObject(object);
}

void UpdateObject(OBJECT *object) {
    // Angles wrap as bytes, and advance before use: the first frame already turns.
    object->xcangle = static_cast<byte>(object->xcangle + object->xcdelta);
    object->ycangle = static_cast<byte>(object->ycangle + object->ycdelta);
    object->zcangle = static_cast<byte>(object->zcangle + object->zcdelta);

    MATRIX m;
    RotationMatrix(object->xcangle, object->ycangle, object->zcangle, m);
    for (short v = 0; v < object->num_points; ++v)
        XformPt(m, &object->points[v], &object->cur_points[v]);

    // Recomputed from the turned vertices rather than by turning the normal,
    // so it always matches what is drawn.
    for (SURFACE *surface = object->surfaces; surface; surface = surface->next)
        if (surface->num_points >= 3)
            SurfaceNormal(surface, object->cur_points, &surface->cur_normal);
}
