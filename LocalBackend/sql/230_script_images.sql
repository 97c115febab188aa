set client_min_messages = warning;
-- Pictures placed in a card's script. The file lives in the server's media folder under a name the
-- server chose; the row says whose it is, where it is served and which upload made it, so that
-- the same upload sent again gives the same picture. Safe to run again.

create table if not exists public.planner_script_images (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  idempotency_key text not null check (char_length(idempotency_key) between 1 and 64),
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  file_name text not null check (file_name ~ '^[A-Za-z0-9_-]{16,64}\.(png|jpg)$'),
  url text not null check (url like 'https://%'),
  mime_type text not null check (mime_type in ('image/png', 'image/jpeg')),
  width integer not null check (width >= 1),
  height integer not null check (height >= 1),
  bytes bigint not null check (bytes between 1 and 4194304),
  created_at timestamptz not null default now(),
  unique (card_id, user_id, idempotency_key)
);

-- The uploader is whoever sends the picture, whatever the request says.
create or replace function public.planner_script_images_uploader() returns trigger
language plpgsql as $$
begin
  if current_setting('role', true) in ('anon', 'authenticated') then
    new.user_id := auth.uid();
  end if;
  return new;
end $$;
drop trigger if exists planner_script_images_uploader on public.planner_script_images;
create trigger planner_script_images_uploader before insert on public.planner_script_images
  for each row execute function public.planner_script_images_uploader();

-- Readers of the card see its pictures; its editors add them; pictures are never changed, and go
-- with their card.
select public.use_card_child_keep_policies('planner_script_images');
