/*
 * Takes over the backend it is given, along with its bounds; destruction and moves are defaulted
 * out of line here.
 */
#include "engine/picture.h"

#include "paint_backend_contract.h"

namespace engine {

Picture::Picture(std::unique_ptr<PictureBackend> backend, Rect bounds)
    : backend_(std::move(backend)), bounds_(bounds) {}
Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

}  // namespace engine
