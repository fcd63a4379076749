#pragma once
// Existing containers and images on the local Docker engine: pull an image,
// start, stop and remove a container, snapshot a container into an image,
// save an image to an archive and load images back. Commands `docker_pull`
// {image}, `docker_start`/`docker_stop`/`docker_remove` {id},
// `docker_commit` {containerId, image, tag}, `docker_save_image` {image,
// path}, `docker_load_image` {path}; one client run each.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& docker_lifecycle_module();

}  // namespace qzn
