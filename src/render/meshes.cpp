/*
 * Turns the scene's CPU-side meshes, textures, instances and joint matrices into Vulkan buffers,
 * images and indexed draws. Geometry and textures are rebuilt only when the scene reports a
 * change, with the device idle, while instance and joint data are copied on each draw into one of
 * two buffer sets picked by the frame's parity. A draw first uploads what changed, then culls,
 * copies the surviving instances and records the opaque draws followed by the see-through ones.
 * The instance copy and the draw loop must walk the lists in the same order, since a running count
 * alone ties them together. Texture slot 0 holds a white image that stands in for unusable or
 * freed textures, so it is uploaded before anything else.
 */
#include "render/meshes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/barrier.h"
#include "render/check.h"
#include "render/context.h"
#include "render/embedded_shaders.h"
#include "render/mip_chain.h"
#include "render/pipeline.h"

namespace vh::render {
namespace {

// Passed to grown_size as the base for the per-frame buffers; draw and ensure_joint_buffer replace
// a buffer only when it is too small for the current need.
constexpr VkDeviceSize InitialInstanceBytes = 64 * sizeof(MeshInstance);
constexpr VkDeviceSize InitialJointBytes = 256 * sizeof(glm::mat4);
constexpr uint32_t InitialJoints = 256;

// Rounds up to a multiple of 16: 4 gives 19 & ~15 = 16, 16 stays 16 and 20 gives 32. Texture
// levels start at such offsets in the staging buffer, which meets Vulkan's rule that a copy offset
// is a multiple of the 4-byte texel.
VkDeviceSize round16(VkDeviceSize n) { return (n + 15) & ~VkDeviceSize(15); }

// Push constants of both mesh shaders; 96 bytes.
struct PushBlock {
    glm::mat4 view_proj;
    glm::vec3 light; // normalised, towards the light
    uint32_t joint_count; // the vertex shader reads no palette entry at or past this
    // The eye position in xyz and the fog distance in w. It starts at byte 80: 64 for the matrix,
    // 12 for the light and 4 for joint_count, which fills the gap a shader would otherwise leave
    // after a vec3.
    glm::vec4 eye_fog;
};
// The shaders read this block by byte offset, so a change here must be matched there. Vulkan
// guarantees only 128 bytes of push constants, which leaves 32 to spare.
static_assert(sizeof(PushBlock) == 96);

// Tightly packed RGBA at 4 bytes a texel. The negative sizes a MipLevel could carry do not get
// here, because usable_chain checks the dimensions first.
size_t level_bytes(const MipLevel& level) { return size_t(level.width) * size_t(level.height) * 4; }

// A chain the image can hold: level i is the base halved i times, each with
// all its texels. Anything else draws white rather than reading past data.
bool usable_chain(const std::vector<MipLevel>& levels) {
    if (levels.empty() || levels.size() > 32) return false;
    const int32_t w = levels[0].width, h = levels[0].height;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    // A full chain has bit_width(longest side) levels: 8x2 gives 4, namely 8x2, 4x1, 2x1 and 1x1.
    // With sides up to 16384 that is at most 15, so the shifts below stay well under the width of
    // an int.
    if (levels.size() > size_t(std::bit_width(uint32_t(std::max(w, h))))) return false;
    for (size_t i = 0; i < levels.size(); ++i) {
        const MipLevel& l = levels[i];
        // The shorter side reaches 1 first and stays there while the longer one goes on halving.
        if (l.width != std::max(w >> i, 1) || l.height != std::max(h >> i, 1)) return false;
        // The size must match exactly: upload_textures sizes its staging buffer from level_bytes
        // but copies rgba.size() bytes, and only this test makes the two agree.
        if (l.rgba.size() != level_bytes(l)) return false;
    }
    return true;
}

} // namespace

// Builds everything that does not depend on scene content. The order matters: the joint sets must
// exist before ensure_joint_buffer writes to them, the sampler, texture set and command pool
// before the white texture is uploaded, and both set layouts before the pipelines. A destructor
// does not run for an object whose constructor threw, so the catch block releases what was made so
// far.
Meshes::Meshes(Context& context, const Targets& targets) : context_(context) {
    const VkDevice device = context_.device();
    try {
        VkDescriptorSetLayoutBinding joint_binding{};
        joint_binding.binding = 0;
        joint_binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        joint_binding.descriptorCount = 1;
        joint_binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
        VkDescriptorSetLayoutCreateInfo set_layout{};
        set_layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        set_layout.bindingCount = 1;
        set_layout.pBindings = &joint_binding;
        VH_CHECK(vkCreateDescriptorSetLayout(device, &set_layout, nullptr, &set_layout_));

        // One storage buffer descriptor for each of the two sets, so one frame's palette can be
        // replaced while the other frame's set is still in use.
        VkDescriptorPoolSize joint_size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2};
        VkDescriptorPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool.maxSets = 2;
        pool.poolSizeCount = 1;
        pool.pPoolSizes = &joint_size;
        VH_CHECK(vkCreateDescriptorPool(device, &pool, nullptr, &pool_));

        const std::array<VkDescriptorSetLayout, 2> layouts{set_layout_, set_layout_};
        VkDescriptorSetAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = pool_;
        alloc.descriptorSetCount = 2;
        alloc.pSetLayouts = layouts.data();
        VH_CHECK(vkAllocateDescriptorSets(device, &alloc, sets_.data()));
        // Gives both sets a real buffer from the start, so a set can be bound even in a frame
        // without joints.
        ensure_joint_buffer(0, InitialJoints);
        ensure_joint_buffer(1, InitialJoints);

        VkDescriptorSetLayoutBinding texture_binding{};
        texture_binding.binding = 0;
        texture_binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        texture_binding.descriptorCount = MaxTextureSlots;
        texture_binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        // Lets array elements stay unwritten as long as no shader reads them. Without it all 4096
        // slots would need a valid image, though only slot 0 has one at first.
        const VkDescriptorBindingFlags partially_bound = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
        VkDescriptorSetLayoutBindingFlagsCreateInfo binding_flags{};
        binding_flags.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        binding_flags.bindingCount = 1;
        binding_flags.pBindingFlags = &partially_bound;
        VkDescriptorSetLayoutCreateInfo tl{};
        tl.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        tl.pNext = &binding_flags;
        tl.bindingCount = 1;
        tl.pBindings = &texture_binding;
        VH_CHECK(vkCreateDescriptorSetLayout(device, &tl, nullptr, &texture_set_layout_));

        VkDescriptorPoolSize texture_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, MaxTextureSlots};
        VkDescriptorPoolCreateInfo tp{};
        tp.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // Both frames share this single set, unlike the joint sets, so it may be rewritten only
        // while no submitted work uses it; upload waits for the device first.
        tp.maxSets = 1;
        tp.poolSizeCount = 1;
        tp.pPoolSizes = &texture_size;
        VH_CHECK(vkCreateDescriptorPool(device, &tp, nullptr, &texture_pool_));

        VkDescriptorSetAllocateInfo ta{};
        ta.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ta.descriptorPool = texture_pool_;
        ta.descriptorSetCount = 1;
        ta.pSetLayouts = &texture_set_layout_;
        VH_CHECK(vkAllocateDescriptorSets(device, &ta, &texture_set_));

        VkSamplerCreateInfo sc{};
        sc.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        sc.magFilter = VK_FILTER_LINEAR;
        sc.minFilter = VK_FILTER_LINEAR;
        sc.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
        sc.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        sc.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        sc.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        // Far above the 15 levels a usable chain can have, so the sampler does not cut off the
        // smallest ones.
        sc.maxLod = 1000.0f;
        sc.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        VH_CHECK(vkCreateSampler(device, &sc, nullptr, &sampler_));

        VkCommandPoolCreateInfo cp{};
        cp.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The command buffers from this pool live for a single upload_textures call.
        cp.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        cp.queueFamilyIndex = context_.queue_family();
        VH_CHECK(vkCreateCommandPool(device, &cp, nullptr, &upload_pool_));

        const uint8_t white[4] = {255, 255, 255, 255};
        // Slot 0 cannot clash with a mesh's texture, because the scene starts its slot numbering
        // at 1 and returns to 1 on clear.
        scene_.queue_texture(0, make_mip_chain(1, 1, white, 1024));
        upload_textures();

        create_pipeline(targets.colour, targets.depth);
    } catch (...) {
        release();
        throw;
    }
}

// Makes two pipelines from one description, first the opaque one, then the see-through one with
// three settings changed. Both use the same layout, so draw can switch between them without
// binding sets or pushing constants again.
void Meshes::create_pipeline(VkFormat colour_format, VkFormat depth_format) {
    const VkDevice device = context_.device();
    // Set 0 is the joint palette and set 1 the texture array; draw binds them in this order.
    const std::array<VkDescriptorSetLayout, 2> set_layouts{set_layout_, texture_set_layout_};
    // vkCmdPushConstants in draw must name the same stages as this range.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PushBlock)};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 2;
    layout.pSetLayouts = set_layouts.data();
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &push;
    VH_CHECK(vkCreatePipelineLayout(device, &layout, nullptr, &layout_));

    const std::array<VkVertexInputBindingDescription, 2> bindings{{
        {0, sizeof(MeshVertex), VK_VERTEX_INPUT_RATE_VERTEX},
        {1, sizeof(MeshInstance), VK_VERTEX_INPUT_RATE_INSTANCE},
    }};
    // A matrix attribute takes one location per column, so locations 3 to 6 read the model matrix
    // at offsets 0, 16, 32 and 48. These fixed offsets require the model matrix to be the first
    // member of MeshInstance.
    const std::array<VkVertexInputAttributeDescription, 13> attributes{{
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, position)},
        {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, normal)},
        {2, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, colour)},
        {3, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {4, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
        {5, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
        {6, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 48},
        {7, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(MeshInstance, colour)},
        {8, 0, VK_FORMAT_R32G32B32A32_UINT, offsetof(MeshVertex, joints)},
        {9, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(MeshVertex, weights)},
        {10, 1, VK_FORMAT_R32_UINT, offsetof(MeshInstance, first_joint)},
        {11, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(MeshVertex, uv)},
        {12, 0, VK_FORMAT_R32_UINT, offsetof(MeshVertex, texture)},
    }};
    PipelineDesc desc;
    desc.layout = layout_;
    desc.vertex_code = shaders::mesh_vert;
    desc.fragment_code = shaders::mesh_frag;
    desc.bindings = bindings;
    desc.attributes = attributes;
    desc.depth_test = true; // opaque: no blending
    desc.colour_format = colour_format;
    desc.depth_format = depth_format;
    {
        // The block ends this build before desc is altered for the second pipeline.
        const PipelineBuild build(device, desc);
        const VkGraphicsPipelineCreateInfo& ci = build.info();
        VH_CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline_));
    }
    // See-through: blended over what is drawn, hiding nothing behind it, and
    // only the faces turned to the eye, so a shape shows one layer and none
    // at all from inside it.
    desc.depth_write = false;
    desc.alpha_blend = true;
    desc.cull_back = true;
    const PipelineBuild build(device, desc);
    const VkGraphicsPipelineCreateInfo& ci = build.info();
    VH_CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &see_through_pipeline_));
}

Meshes::~Meshes() { release(); }

// Runs from the destructor and from the constructor's catch block, where some handles are still
// null, hence the tests. Handles are nulled at the end so that a second call finds nothing left to
// destroy.
void Meshes::release() {
    const VkDevice device = context_.device();
    // Vulkan forbids destroying objects that submitted work still uses.
    vkDeviceWaitIdle(device);
    destroy_buffer(vertex_buffer_);
    destroy_buffer(index_buffer_);
    for (HostBuffer& b : instance_buffers_) destroy_buffer(b);
    for (HostBuffer& b : joint_buffers_) destroy_buffer(b);
    for (GpuTexture& t : textures_) destroy_texture(t);
    textures_.clear();
    if (upload_pool_) vkDestroyCommandPool(device, upload_pool_, nullptr);
    if (sampler_) vkDestroySampler(device, sampler_, nullptr);
    if (texture_pool_) vkDestroyDescriptorPool(device, texture_pool_, nullptr);
    if (texture_set_layout_) vkDestroyDescriptorSetLayout(device, texture_set_layout_, nullptr);
    // Destroying a descriptor pool also frees its sets, so sets_ and texture_set_ need no call of
    // their own.
    if (pool_) vkDestroyDescriptorPool(device, pool_, nullptr);
    if (set_layout_) vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
    if (pipeline_) vkDestroyPipeline(device, pipeline_, nullptr);
    if (see_through_pipeline_) vkDestroyPipeline(device, see_through_pipeline_, nullptr);
    if (layout_) vkDestroyPipelineLayout(device, layout_, nullptr);
    upload_pool_ = VK_NULL_HANDLE;
    sampler_ = VK_NULL_HANDLE;
    texture_pool_ = VK_NULL_HANDLE;
    texture_set_layout_ = VK_NULL_HANDLE;
    pool_ = VK_NULL_HANDLE;
    set_layout_ = VK_NULL_HANDLE;
    pipeline_ = VK_NULL_HANDLE;
    see_through_pipeline_ = VK_NULL_HANDLE;
    layout_ = VK_NULL_HANDLE;
}

// Makes a buffer that stays mapped for its whole life. The memory is requested for sequential
// writes: fill it front to back and do not read it back. The caller flushes after writing and must
// not ask for size 0, which Vulkan does not allow.
HostBuffer Meshes::create_buffer(VkDeviceSize size, VkBufferUsageFlags usage) {
    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer.size = size;
    buffer.usage = usage;
    buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    AllocationCreateInfo alloc;
    alloc.flags = AllocationHostSequentialWrite | AllocationMapped;
    HostBuffer b;
    AllocationInfo info;
    VH_CHECK(vh::render::create_buffer(context_.allocator(), &buffer, &alloc, &b.buffer, &b.allocation, &info));
    b.mapped = info.mapped;
    b.size = size;
    return b;
}

void Meshes::destroy_buffer(HostBuffer& b) {
    if (b.buffer) vh::render::destroy_buffer(context_.allocator(), b.buffer, b.allocation);
    b = HostBuffer{};
}

// Takes an empty slot as well as a filled one. The view goes before the image it refers to, and
// the caller must know that the GPU has finished with both.
void Meshes::destroy_texture(GpuTexture& t) {
    if (t.view) vkDestroyImageView(context_.device(), t.view, nullptr);
    if (t.image) destroy_image(context_.allocator(), t.image, t.allocation);
    t = GpuTexture{};
}

// Makes the palette buffer of this frame's parity hold at least count matrices; it grows but does
// not shrink. Old contents are not carried over, so draw calls it before copying the joints. 300
// joints need 300 * 64 = 19200 bytes, more than the 256 * 64 = 16384 the constructor asks for.
void Meshes::ensure_joint_buffer(uint32_t frame, size_t count) {
    HostBuffer& jb = joint_buffers_[frame & 1];
    // Counting at least one matrix keeps the size above zero when there are no joints.
    const VkDeviceSize needed = VkDeviceSize(std::max<size_t>(count, 1)) * sizeof(glm::mat4);
    if (jb.buffer && jb.size >= needed) return;
    // Only this frame's command buffers use it, and its fence has been waited on.
    destroy_buffer(jb);
    jb = create_buffer(grown_size(InitialJointBytes, needed), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    // The set still names the destroyed buffer and must be pointed at the new one. This has to
    // happen before the set is bound, as changing a bound set would invalidate the command buffer.
    VkDescriptorBufferInfo info{jb.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = sets_[frame & 1];
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(context_.device(), 1, &write, 0, nullptr);
}

// Moves the queued textures to the GPU in one submission: it sizes a staging buffer, records a
// copy for each usable texture, waits for the queue, then updates the descriptors. The GPU must
// not be using the texture set or the slots being replaced. The queue is emptied only on success,
// so after an exception the textures are still pending.
void Meshes::upload_textures() {
    std::vector<PendingTexture>& pending = scene_.pending_textures();
    if (pending.empty()) return;
    const VkDevice device = context_.device();

    // This sum must advance exactly as offset does below. A 4x4 chain takes 64 + 16 + 16 = 96
    // bytes, its last level being 4 bytes rounded up.
    VkDeviceSize staging_size = 0;
    for (const PendingTexture& p : pending)
        if (usable_chain(p.levels))
            for (const MipLevel& l : p.levels) staging_size += round16(level_bytes(l));
    // If no chain is usable the sum is 0, and the minimum keeps the buffer valid.
    HostBuffer staging = create_buffer(std::max<VkDeviceSize>(staging_size, 16), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);

    VkCommandBuffer cmd = VK_NULL_HANDLE;
    try {
        VkCommandBufferAllocateInfo ca{};
        ca.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        ca.commandPool = upload_pool_;
        ca.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ca.commandBufferCount = 1;
        VH_CHECK(vkAllocateCommandBuffers(device, &ca, &cmd));
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        VH_CHECK(vkBeginCommandBuffer(cmd, &begin));

        std::vector<VkDescriptorImageInfo> infos;
        std::vector<VkWriteDescriptorSet> writes;
        // Needed for correctness, not only speed: each write keeps a pointer into infos, which a
        // reallocation would leave dangling. A pending texture adds at most one entry, so this
        // capacity is enough.
        infos.reserve(pending.size());
        writes.reserve(pending.size());
        std::vector<VkBufferImageCopy> regions;
        VkDeviceSize offset = 0;
        auto* bytes = static_cast<uint8_t*>(staging.mapped);
        for (const PendingTexture& p : pending) {
            // The descriptor array has no element at or past MaxTextureSlots.
            if (p.slot >= MaxTextureSlots) continue;
            if (textures_.size() <= p.slot) textures_.resize(p.slot + 1);
            // Taken after the resize, which may move the elements. The image and view are created
            // straight into this entry, so if a later step throws, textures_ still owns them and
            // release can destroy them.
            GpuTexture& slot = textures_[p.slot];
            destroy_texture(slot);
            VkImageView view = VK_NULL_HANDLE;
            if (usable_chain(p.levels)) {
                const auto levels = uint32_t(p.levels.size());
                VkImageCreateInfo ic{};
                ic.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
                ic.imageType = VK_IMAGE_TYPE_2D;
                // UNORM hands the shader the stored values without sRGB decoding; the view below
                // uses the same format.
                ic.format = VK_FORMAT_R8G8B8A8_UNORM;
                ic.extent = {uint32_t(p.levels[0].width), uint32_t(p.levels[0].height), 1};
                ic.mipLevels = levels;
                ic.arrayLayers = 1;
                ic.samples = VK_SAMPLE_COUNT_1_BIT;
                ic.tiling = VK_IMAGE_TILING_OPTIMAL;
                ic.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
                ic.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
                ic.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                AllocationCreateInfo ac;
                GpuTexture& t = slot;
                VH_CHECK(create_image(context_.allocator(), &ic, &ac, &t.image, &t.allocation, nullptr));

                // The image is new, so there is no earlier access to wait for and no content to
                // keep.
                image_barrier(cmd, slot.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, levels);
                regions.clear();
                for (uint32_t i = 0; i < levels; ++i) {
                    const MipLevel& l = p.levels[i];
                    std::memcpy(bytes + offset, l.rgba.data(), l.rgba.size());
                    // The zeroed row length and image height mean tightly packed texels, which is
                    // what the size test in usable_chain ensures.
                    VkBufferImageCopy r{};
                    r.bufferOffset = offset;
                    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
                    r.imageExtent = {uint32_t(l.width), uint32_t(l.height), 1};
                    regions.push_back(r);
                    offset += round16(l.rgba.size());
                }
                vkCmdCopyBufferToImage(cmd, staging.buffer, slot.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                       uint32_t(regions.size()), regions.data());
                // Holds back sampling in fragment shaders until the copy is written, and leaves
                // the image in the layout the descriptor below declares.
                image_barrier(cmd, slot.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, levels);

                VkImageViewCreateInfo vc{};
                vc.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
                vc.image = slot.image;
                vc.viewType = VK_IMAGE_VIEW_TYPE_2D;
                vc.format = VK_FORMAT_R8G8B8A8_UNORM;
                vc.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
                VH_CHECK(vkCreateImageView(device, &vc, nullptr, &t.view));
                view = slot.view;
            } else if (!textures_.empty() && textures_[0].view) {
                // A texture without a proper chain samples the white texture.
                view = textures_[0].view;
            }
            // Reached without a view only if the chain is unusable and there is no white texture
            // either, as when slot 0 itself is bad. The element is then left as it was.
            if (!view) continue;
            infos.push_back({sampler_, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            VkWriteDescriptorSet w{};
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstSet = texture_set_;
            w.dstBinding = 0;
            w.dstArrayElement = p.slot;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w.pImageInfo = &infos.back();
            writes.push_back(w);
        }

        // Mapped memory may not be coherent, so the copied texels must be flushed before the
        // submission that reads them.
        VH_CHECK(flush_allocation(context_.allocator(), staging.allocation, 0, VK_WHOLE_SIZE));
        VH_CHECK(vkEndCommandBuffer(cmd));
        VkCommandBufferSubmitInfo cb{};
        cb.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        cb.commandBuffer = cmd;
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &cb;
        VH_CHECK(vkQueueSubmit2(context_.queue(), 1, &submit, VK_NULL_HANDLE));
        // The staging buffer and command buffer are freed next, and no fence is used, so the copy
        // has to be complete here.
        VH_CHECK(vkQueueWaitIdle(context_.queue()));
        vkFreeCommandBuffers(device, upload_pool_, 1, &cmd);
        // Keeps the catch block from freeing the command buffer a second time.
        cmd = VK_NULL_HANDLE;
        destroy_buffer(staging);

        if (!writes.empty()) vkUpdateDescriptorSets(device, uint32_t(writes.size()), writes.data(), 0, nullptr);
        // This also ends slot sharing for these textures: held_slot matches only pending ones, so
        // an equal texture added later gets a slot of its own.
        pending.clear();
    } catch (...) {
        if (cmd) vkFreeCommandBuffers(device, upload_pool_, 1, &cmd);
        destroy_buffer(staging);
        throw;
    }
}

// Brings the GPU copy in line with the scene. The reset must come before upload_textures: after a
// clear the scene hands out slots from 1 again, and a later reset would destroy the textures just
// uploaded there. The wait covers the buffers, images and shared texture set that either frame may
// still be using.
void Meshes::upload() {
    const VkDevice device = context_.device();
    vkDeviceWaitIdle(device);
    if (scene_.textures_reset()) {
        std::vector<VkDescriptorImageInfo> infos;
        for (size_t slot = 1; slot < textures_.size(); ++slot) {
            destroy_texture(textures_[slot]);
            infos.push_back({sampler_, textures_[0].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
        }
        // Freed slots point at the white texture, so no descriptor names a destroyed view.
        if (!infos.empty()) {
            VkWriteDescriptorSet w{};
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstSet = texture_set_;
            w.dstBinding = 0;
            // The infos start at slot 1. With 5 entries in textures_ there are 4 infos, written to
            // elements 1 to 4.
            w.dstArrayElement = 1;
            w.descriptorCount = uint32_t(infos.size());
            w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w.pImageInfo = infos.data();
            vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
        }
        textures_.resize(1);
        scene_.mark_textures_reset_done();
    }
    upload_textures();

    // The buffers below are rebuilt whole from the scene's lists, not extended, so adding one mesh
    // copies the geometry of all of them again.
    if (!scene_.dirty()) return;
    destroy_buffer(vertex_buffer_);
    destroy_buffer(index_buffer_);
    // No zero-sized buffers: an empty list keeps none, and draw records nothing.
    const std::vector<MeshVertex>& vertices = scene_.vertices();
    if (!vertices.empty()) {
        const VkDeviceSize bytes = vertices.size() * sizeof(MeshVertex);
        vertex_buffer_ = create_buffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        std::memcpy(vertex_buffer_.mapped, vertices.data(), bytes);
        VH_CHECK(flush_allocation(context_.allocator(), vertex_buffer_.allocation, 0, VK_WHOLE_SIZE));
    }
    const std::vector<uint32_t>& indices = scene_.indices();
    if (!indices.empty()) {
        const VkDeviceSize bytes = indices.size() * sizeof(uint32_t);
        index_buffer_ = create_buffer(bytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        std::memcpy(index_buffer_.mapped, indices.data(), bytes);
        VH_CHECK(flush_allocation(context_.allocator(), index_buffer_.allocation, 0, VK_WHOLE_SIZE));
    }
    // Comes last, so if a buffer could not be made the scene stays dirty and the next draw tries
    // again.
    scene_.mark_clean();
}

// Records the frame's mesh draws into cmd. The caller must have waited for the last submission
// with the same frame parity, because this overwrites that parity's instance and joint buffers.
void Meshes::draw(VkCommandBuffer cmd, uint32_t frame, const glm::mat4& view_proj, const SceneLight& light) {
    // With no meshes even a pending reset waits: after clear the old buffers and textures stay
    // until a draw that has a mesh.
    if (scene_.meshes().empty()) return;
    // Must precede the binding of the texture set below, since an upload may rewrite its
    // descriptors.
    if (scene_.dirty() || !scene_.pending_textures().empty() || scene_.textures_reset()) upload();

    const size_t visible = scene_.cull(view_proj);
    if (visible == 0 || !vertex_buffer_.buffer || !index_buffer_.buffer) return;
    // Frames 6 and 8 both use index 0 and frame 7 uses index 1, so at most two frames may be in
    // flight.
    const uint32_t f = frame & 1;

    HostBuffer& ib = instance_buffers_[f];
    const VkDeviceSize needed = visible * sizeof(MeshInstance);
    if (ib.size < needed) {
        destroy_buffer(ib);
        ib = create_buffer(grown_size(InitialInstanceBytes, needed), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    }
    // The opaque lists, then the see-through ones, each in mesh order.
    auto* out = static_cast<uint8_t*>(ib.mapped);
    for (const auto* lists : {&scene_.visible(), &scene_.see_through()}) {
        for (const std::vector<MeshInstance>& list : *lists) {
            if (list.empty()) continue; // a mesh never instanced has no storage: no copy from null
            std::memcpy(out, list.data(), list.size() * sizeof(MeshInstance));
            out += list.size() * sizeof(MeshInstance);
        }
    }
    VH_CHECK(flush_allocation(context_.allocator(), ib.allocation, 0, needed));

    const std::vector<glm::mat4>& joints = scene_.joints();
    ensure_joint_buffer(f, joints.size());
    HostBuffer& jb = joint_buffers_[f];
    if (!joints.empty()) {
        std::memcpy(jb.mapped, joints.data(), joints.size() * sizeof(glm::mat4));
        VH_CHECK(flush_allocation(context_.allocator(), jb.allocation, 0, joints.size() * sizeof(glm::mat4)));
    }

    PushBlock push;
    push.view_proj = view_proj;
    const float length = glm::length(light.direction);
    // A zero direction cannot be normalised and would put NaN in the shader, so the light then
    // comes from straight up; a NaN length fails the test and ends the same way.
    push.light = length > 0.0f ? light.direction / length : glm::vec3(0.0f, 1.0f, 0.0f);
    push.joint_count = uint32_t(joints.size());
    push.eye_fog = glm::vec4(light.eye, light.fog_distance);

    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    const std::array<VkDescriptorSet, 2> sets{sets_[f], texture_set_};
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 2, sets.data(), 0, nullptr);
    vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push),
                       &push);
    const std::array<VkBuffer, 2> buffers{vertex_buffer_.buffer, ib.buffer};
    const std::array<VkDeviceSize, 2> offsets{0, 0};
    vkCmdBindVertexBuffers(cmd, 0, 2, buffers.data(), offsets.data());
    vkCmdBindIndexBuffer(cmd, index_buffer_.buffer, 0, VK_INDEX_TYPE_UINT32);

    // Position in the instance buffer of the next list to draw. If mesh 0 has 3 opaque instances
    // and mesh 1 has 2 opaque and 1 see-through, the draws start at 0, 3 and 5. The loops must
    // therefore match those that filled the buffer.
    uint32_t first_instance = 0;
    for (const auto* lists : {&scene_.visible(), &scene_.see_through()}) {
        // After the opaque pass first_instance equals the number of opaque instances, so being
        // below visible means see-through ones remain; otherwise the switch is skipped.
        if (lists == &scene_.see_through() && first_instance < visible)
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, see_through_pipeline_);
        for (size_t m = 0; m < scene_.meshes().size(); ++m) {
            const auto count = uint32_t((*lists)[m].size());
            if (count == 0) continue;
            const MeshEntry& e = scene_.meshes()[m];
            // The mesh's indices count from its own first vertex, and vertex_offset shifts them to
            // its place in the shared vertex buffer.
            vkCmdDrawIndexed(cmd, e.index_count, count, e.first_index, e.vertex_offset, first_instance);
            first_instance += count;
        }
    }
}

} // namespace vh::render
